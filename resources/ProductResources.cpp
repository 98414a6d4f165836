// The product the linked binary data belongs to (see CMakeLists.txt).

namespace QWProductResources
{
extern const char* const productNumber;
const char* const productNumber = OSTREL_PRODUCT_NUMBER;
} // namespace QWProductResources
