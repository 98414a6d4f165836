#pragma once

// The common base of every meter element. Elements live preallocated in the
// rings of MeterMessaging; subscribers receive them as const MeterData& and
// cast to the element type they subscribed with.
class MeterData
{
public:
    virtual ~MeterData() = default;
};
