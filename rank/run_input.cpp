#include "rank/run_input.h"

#include "core/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <locale.h>
#include <stdlib.h>

namespace lumetra {
namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// A &H or &O number: Visual Basic reads one of up to 16 bits as a 16-bit and one of up to 32
// bits as a 32-bit two's complement value (&HFFFF is -1). Longer ones overflow there; here
// they keep their plain value.
double RadixValue(const std::u16string& s, size_t pos, int radix) {
    double value = 0.0;
    std::uint64_t bits = 0;
    bool wide = false;
    for (; pos < s.size(); ++pos) {
        const char16_t c = s[pos];
        int digit = -1;
        if (IsDigit(c)) {
            digit = c - u'0';
        } else if (radix == 16 && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (radix == 16 && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        }
        if (digit < 0 || digit >= radix) {
            break;
        }
        value = value * radix + digit;
        if (!wide) {
            bits = bits * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
            wide = bits > 0xFFFFFFFFu;
        }
    }
    if (wide) {
        return value;
    }
    if (bits <= 0xFFFFu) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

}  // namespace

QStringList SplitKeywords(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    return text.split(QStringLiteral("\r\n"), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

double PageCountValue(const QString& text) {
    // Blanks count nowhere, so drop them first; whatever follows the number is never read.
    std::u16string s;
    s.reserve(static_cast<size_t>(text.size()));
    for (const QChar c : text) {
        if (!IsBlank(c)) {
            s.push_back(c.unicode());
        }
    }
    if (s.size() >= 2 && s[0] == u'&') {
        if (s[1] == u'h' || s[1] == u'H') {
            return RadixValue(s, 2, 16);
        }
        if (s[1] == u'o' || s[1] == u'O') {
            return RadixValue(s, 2, 8);
        }
        return 0.0;
    }

    // Gather the number in ASCII for a locale-free conversion. The exponent is capped: beyond
    // a few thousand every value is already zero or infinite.
    std::string number;
    size_t pos = 0;
    if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-')) {
        number.push_back(static_cast<char>(s[pos]));
        ++pos;
    }
    bool anyDigit = false;
    bool point = false;
    for (; pos < s.size(); ++pos) {
        const char16_t c = s[pos];
        if (IsDigit(c)) {
            number.push_back(static_cast<char>(c));
            anyDigit = true;
        } else if (c == u'.' && !point) {
            number.push_back('.');
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit) {
        return 0.0;
    }
    if (pos < s.size() && (s[pos] == u'e' || s[pos] == u'E' || s[pos] == u'd' || s[pos] == u'D')) {
        size_t epos = pos + 1;
        bool negative = false;
        if (epos < s.size() && (s[epos] == u'+' || s[epos] == u'-')) {
            negative = s[epos] == u'-';
            ++epos;
        }
        long exponent = 0;
        bool expDigit = false;
        for (; epos < s.size() && IsDigit(s[epos]); ++epos) {
            exponent = std::min(exponent * 10 + (s[epos] - u'0'), 100000L);
            expDigit = true;
        }
        if (expDigit) {
            number += negative ? "e-" : "e";
            number += std::to_string(exponent);
        }
    }

    // strtod_l in the C locale: the program's own locale may want a decimal comma. It gives
    // an infinity on overflow and zero on underflow.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const double value = strtod_l(number.c_str(), nullptr, cLocale);
    return value;
}

qint32 PageCount(const QString& text) {
    const double value = PageCountValue(text);
    if (std::isnan(value)) {
        return 0;
    }
    return core::ToWholeClamped<qint32>(value);
}

int ProgressPercent(qint64 i, qint64 p, qint64 K, double P) {
    if (!(P > 0.0) || K <= 0) {
        return 0;
    }
    const double di = static_cast<double>(i);
    const double dp = static_cast<double>(p);
    const double dk = static_cast<double>(K);
    // The formula in its own order of operations, so that the halves come out as the run
    // expects; when a huge P overflows it, the same quotient in a form that cannot.
    const double num = di * P + dp;
    const double den = dk * P;
    double share =
        std::isfinite(num) && std::isfinite(den) ? num / den * 100.0 : (di + dp / P) / dk * 100.0;
    if (std::isnan(share)) {
        return 0;
    }
    return std::clamp(core::ToWholeClamped<int>(share), -32768, 32767);
}

}  // namespace lumetra
