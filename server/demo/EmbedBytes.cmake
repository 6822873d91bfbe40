# Writes OUTPUT, a C++ file whose DemoLogo() returns the bytes of INPUT.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}
"// Generated from ${INPUT}; edit that file instead.
#include \"server/DemoLogo.h\"

namespace {
const unsigned char Bytes[] = {
    ${bytes}
};
}  // namespace

QByteArray DemoLogo()
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(Bytes), sizeof Bytes);
}
")
