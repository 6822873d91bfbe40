// Bytes as a request brings them: the strict GBK decoding of request text against Qt's
// decoder, and a query string and a form body decoded, each value sent again the way the
// client encodes it.

#include "FuzzInput.h"

#include "wire/Encoding.h"
#include "wire/Gbk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    const QString strict = FromStrictGbk(bytes);
    bool qtValid = false;
    const QString lenient = FromGbk(bytes, &qtValid);
    Require(qtValid || strict.contains(QChar::ReplacementCharacter), "what Qt finds invalid is marked");
    if (!strict.contains(QChar::ReplacementCharacter)) {
        Require(strict == lenient, "valid GBK reads as Qt reads it");
        Require(ToGbk(strict) == bytes, "valid GBK encodes back to its bytes");
    }

    const WireFields query = DecodeQuery(bytes);
    Require(query.size() <= bytes.count('&') + 1, "one pair at most between two \"&\"");
    for (const auto& [key, value] : query.pairs())
        AddressToWire(EncodeQueryText(key) + u'=' + EncodeQueryText(value));

    const WireFields form = DecodeForm(bytes);
    for (const auto& [key, value] : form.pairs()) {
        if (value.contains(QChar::ReplacementCharacter))
            continue;
        const QByteArray body = "v=" + EncodeFormText(value).toLatin1();
        Require(DecodeForm(body).value(QStringLiteral("v")) == value, "a form value survives the client's encoding");
    }
    return 0;
}
