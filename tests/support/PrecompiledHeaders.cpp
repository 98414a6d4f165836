// Carries the tests' precompiled headers (tests/CMakeLists.txt); the
// executable itself runs nothing.
