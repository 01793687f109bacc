// ICU: a converter for each side, joined through ICU's UTF-16 pivot by
// ucnv_convertEx. Both callbacks stop on the first unconvertible input, as
// iconv does, instead of substituting.
#include <unicode/ucnv.h>
#include <unicode/uversion.h>

#include <vector>

#include "conversions.hpp"
#include "failure.hpp"

namespace corvid::bench {
namespace {

// 8 KiB of pivot: a conversion of n bytes makes about n / 4096 round trips
// through it, few enough not to count.
constexpr std::size_t pivotUnits = 4096;

// U_FAILURE is true for errors only, so ICU's warnings pass. Callers check after a step because
// ICU functions do nothing when handed a status that already failed.
void check(UErrorCode status, const std::string &what) {
    if (U_FAILURE(status)) {
        fail("ICU " + what + ": " + u_errorName(status));
    }
}

// Returns a converter the caller must close. The callbacks are set explicitly because ICU's
// defaults would put in a substitute character and carry on.
UConverter *openStrict(const char *name) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(name, &status);
    check(status, std::string("ucnv_open ") + name);
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    check(status, "ucnv_setToUCallBack");
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    check(status, "ucnv_setFromUCallBack");
    return converter;
}

// Holds the two converters without closing them; IcuConversion's destructor or closeIcuHandles
// does that.
struct ConverterPair {
    UConverter *source;
    UConverter *target;
};

class IcuConversion final : public Conversion {
  public:
    // The source side decodes `from` and the target side encodes `to`, so the names swap places
    // relative to the parameters.
    IcuConversion(const std::string &to, const std::string &from)
        : pair_{openStrict(from.c_str()), openStrict(to.c_str())}, pivot_(pivotUnits), name_(from + " -> " + to) {}
    ~IcuConversion() override {
        ucnv_close(pair_.source);
        ucnv_close(pair_.target);
    }
    IcuConversion(const IcuConversion &) = delete;
    IcuConversion &operator=(const IcuConversion &) = delete;

    std::size_t convert(const std::uint8_t *in, std::size_t n, std::uint8_t *out, std::size_t space) override {
        const char *source = reinterpret_cast<const char *>(in);
        const char *const sourceEnd = source + n;
        char *target = reinterpret_cast<char *>(out);
        char *const targetStart = target;
        // Both pointers at the start of the buffer mean that the pivot is empty.
        UChar *pivotSource = pivot_.data();
        UChar *pivotTarget = pivot_.data();
        UErrorCode status = U_ZERO_ERROR;
        // The two true arguments are reset and flush: the converters start afresh on each call,
        // and the input is complete, so a character cut off at its end is an error. An output that
        // fills the space exactly yields only a warning, which check lets through.
        ucnv_convertEx(pair_.target, pair_.source, &target, target + space, &source, sourceEnd, pivot_.data(),
                       &pivotSource, &pivotTarget, pivot_.data() + pivot_.size(), true, true, &status);
        check(status, "ucnv_convertEx " + name_);
        if (source != sourceEnd) {
            fail("ICU ucnv_convertEx " + name_ + " left input unconverted");
        }
        return static_cast<std::size_t>(target - targetStart);
    }

  private:
    ConverterPair pair_;
    std::vector<UChar> pivot_;
    std::string name_;
};

} // namespace

bool haveIcu() { return true; }

std::string icuVersion() {
    UVersionInfo version;
    u_getVersion(version);
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(version, text);
    return text;
}

std::unique_ptr<Conversion> openIcu(const std::string &to, const std::string &from) {
    return std::make_unique<IcuConversion>(to, from);
}

// Opens with plain ucnv_open and leaves the callbacks alone, as nothing is converted. The first
// status is checked before the second open, which would otherwise do nothing and hide which name
// failed.
void *openIcuHandles(const char *to, const char *from) {
    UErrorCode status = U_ZERO_ERROR;
    auto *pair = new ConverterPair{ucnv_open(from, &status), nullptr};
    check(status, std::string("ucnv_open ") + from);
    pair->target = ucnv_open(to, &status);
    check(status, std::string("ucnv_open ") + to);
    return pair;
}

// The converters are closed before the pair is deleted, since the pair holds the only pointers to
// them.
void closeIcuHandles(void *handles) {
    auto *pair = static_cast<ConverterPair *>(handles);
    ucnv_close(pair->source);
    ucnv_close(pair->target);
    delete pair;
}

} // namespace corvid::bench
