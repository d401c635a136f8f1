/*
 * Checks and normalises the field values of an EET message. Each check function returns an empty
 * string for a good value, and otherwise a Czech error text that names the field and the expected
 * form. The normalise functions turn looser input into the exact form those checks accept, or
 * return nullopt. All times go through one parser that checks the calendar and the offset, and one
 * printer that always writes a numeric offset, so a local time gains the real zone offset of that
 * instant.
 */
#include "eetclient/formats.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace eet
{

namespace
{

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
// Both letter cases count as hex.
bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string quoted(std::string_view v)
{
    return "\"" + std::string(v) + "\"";
}

// Letters are only ASCII a-z and A-Z, so every byte of a multi-byte UTF-8 character fails.
bool allowedText20Char(char c)
{
    if (isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    switch (c) {
    case '.':
    case ',':
    case ':':
    case ';':
    case '/':
    case '#':
    case '-':
    case '_':
    case ' ':
        return true;
    default:
        return false;
    }
}

std::string checkText(std::string_view value, std::string_view field, std::size_t maxLen)
{
    // An empty or too long value fails just as one with a disallowed character does; once ok is
    // false it stays false.
    bool ok = !value.empty() && value.size() <= maxLen;
    for (char c : value)
        ok = ok && allowedText20Char(c);
    if (ok)
        return {};
    return "Chybná hodnota pole " + std::string(field) + ": " + quoted(value) + " (1 až " +
           std::to_string(maxLen) + " znaků z 0-9 a-z A-Z . , : ; / # - _ a mezery)";
}

// Matches "hh" digits pattern at position; returns value or -1.
int twoDigits(std::string_view s, std::size_t pos)
{
    // Also -1 when the string ends before two characters, so the callers' range checks reject a
    // missing or non-numeric field such as "1a".
    if (pos + 2 > s.size() || !isDigit(s[pos]) || !isDigit(s[pos + 1]))
        return -1;
    return (s[pos] - '0') * 10 + (s[pos + 1] - '0');
}

int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: February has 29 days in 2024 and 2000, but 28 in 1900. m must be 1..12.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return days[m - 1];
}

struct ParsedTime {
    int y, mo, d, h, mi, s;
    bool hasOffset = false;
    int offsetMinutes = 0; // east of UTC
};

// Parses "yyyy-mm-dd[T ]hh:mm:ss[Z|±hh:mm]"; strictT requires the "T" and an offset.
std::optional<ParsedTime> parseTime(std::string_view v, bool strict)
{
    // The fixed part has 19 characters, as in "2024-03-01T10:00:00"; anything after it must be an
    // offset.
    if (v.size() < 19)
        return std::nullopt;
    for (int i : {0, 1, 2, 3})
        if (!isDigit(v[static_cast<std::size_t>(i)]))
            return std::nullopt;
    if (v[4] != '-' || v[7] != '-' || v[13] != ':' || v[16] != ':')
        return std::nullopt;
    // Non-strict input may use a space instead of the T; strict input may not.
    if (v[10] != 'T' && (strict || v[10] != ' '))
        return std::nullopt;
    ParsedTime t{};
    // The four year characters were checked to be digits above, so atoi reads exactly them.
    t.y = std::atoi(std::string(v.substr(0, 4)).c_str());
    t.mo = twoDigits(v, 5);
    t.d = twoDigits(v, 8);
    t.h = twoDigits(v, 11);
    t.mi = twoDigits(v, 14);
    t.s = twoDigits(v, 17);
    // A -1 from twoDigits fails these ranges. The day is checked against its month, so 2023-02-29
    // is refused; seconds stop at 59.
    if (t.mo < 1 || t.mo > 12 || t.d < 1 || t.d > daysInMonth(t.y, t.mo) || t.h < 0 || t.h > 23 || t.mi < 0 ||
        t.mi > 59 || t.s < 0 || t.s > 59 || t.y < 1900)
        return std::nullopt;
    std::string_view rest = v.substr(19);
    // Without an offset only the non-strict form succeeds, with hasOffset left false.
    if (rest.empty())
        return strict ? std::nullopt : std::optional(t);
    // Z means UTC: offset 0 with hasOffset set.
    if (rest == "Z") {
        t.hasOffset = true;
        return t;
    }
    if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':')
        return std::nullopt;
    int oh = twoDigits(rest, 1), om = twoDigits(rest, 4);
    // Offset hours may reach 14; "-01:30" gives offsetMinutes -90.
    if (oh < 0 || oh > 14 || om < 0 || om > 59)
        return std::nullopt;
    t.hasOffset = true;
    t.offsetMinutes = (rest[0] == '-' ? -1 : 1) * (oh * 60 + om);
    return t;
}

std::string formatTime(const ParsedTime& t)
{
    char buf[64];
    // The sign comes from offsetMinutes, so offset 0 and Z both print as "+00:00", and -90 prints
    // as "-01:30".
    int off = t.offsetMinutes < 0 ? -t.offsetMinutes : t.offsetMinutes;
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.y, t.mo, t.d, t.h, t.mi, t.s,
                  t.offsetMinutes < 0 ? '-' : '+', off / 60, off % 60);
    return buf;
}

} // namespace

std::string trim(std::string_view text)
{
    // Only space, tab, CR and LF are stripped, and only at the two ends.
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n'))
        --e;
    return std::string(text.substr(b, e - b));
}

std::string xmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Replaces the four characters &, <, > and the double quote; every other byte, including those
    // of multi-byte UTF-8, is copied unchanged.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string checkDic(std::string_view value, std::string_view field)
{
    // CZ followed by 8 to 10 digits, so 10 to 12 characters in all: "CZ12345678" passes,
    // "cz12345678" does not.
    bool ok = value.size() >= 10 && value.size() <= 12 && value.substr(0, 2) == "CZ";
    for (std::size_t i = 2; ok && i < value.size(); ++i)
        ok = isDigit(value[i]);
    if (ok)
        return {};
    return "Chybné DIČ v poli " + std::string(field) + ": " + quoted(value) +
           " (očekává se CZ a 8 až 10 číslic)";
}

std::string checkIdProvoz(std::string_view value)
{
    // xs:int within 1..999999; the message always carries the plain decimal form.
    bool ok = !value.empty() && value.size() <= 6 && value[0] != '0';
    // A leading zero is refused so each number has one form: "07" fails and "7" passes. At most
    // six digits caps the value at 999999.
    for (char c : value)
        ok = ok && isDigit(c);
    if (ok)
        return {};
    return "Chybné označení provozovny (id_provoz): " + quoted(value) + " (očekává se číslo 1 až 999999)";
}

std::string checkIdPokl(std::string_view value)
{
    return checkText(value, "id_pokl", 20);
}

// The schema of interface version 3.1 allows receipt numbers of up to 25 characters.
std::string checkPoradCis(std::string_view value)
{
    return checkText(value, "porad_cis", 25);
}

std::string checkAmount(std::string_view v, std::string_view field)
{
    // ((0|-?[1-9]\d{0,7})\.\d\d|-0\.(0[1-9]|[1-9]\d))
    auto bad = [&] {
        return "Chybná částka v poli " + std::string(field) + ": " + quoted(v) +
               " (očekávají se přesně dvě desetinná místa v rozsahu -99999999.99 až 99999999.99, bez "
               "úvodních nul, "
               "ne -0.00)";
    };
    // Parses the pattern above by hand: "121.00" and "-0.05" pass, while "0.5", "012.00", "1,00"
    // and "-0.00" fail.
    std::size_t i = 0;
    bool negative = false;
    if (i < v.size() && v[i] == '-') {
        negative = true;
        ++i;
    }
    std::size_t intStart = i;
    while (i < v.size() && isDigit(v[i]))
        ++i;
    std::size_t intLen = i - intStart;
    if (intLen == 0 || intLen > 8 || (intLen > 1 && v[intStart] == '0'))
        return bad();
    if (i + 3 != v.size() || v[i] != '.' || !isDigit(v[i + 1]) || !isDigit(v[i + 2]))
        return bad();
    // Among the zero forms only -0.00 is refused; -0.01 passes.
    if (negative && intLen == 1 && v[intStart] == '0' && v[i + 1] == '0' && v[i + 2] == '0')
        return bad();
    return {};
}

std::string checkDateTime(std::string_view value, std::string_view field)
{
    // Strict parsing requires the T and an offset, so "2024-03-01 10:00:00" fails here although
    // normalizeDateTime accepts it.
    if (parseTime(value, true))
        return {};
    return "Chybné datum a čas v poli " + std::string(field) + ": " + quoted(value) +
           " (očekává se rrrr-mm-ddThh:mm:ss+hh:mm)";
}

std::string checkUuid(std::string_view v, std::string_view field)
{
    // Hex groups of 8-4-4-4-12 with dashes at positions 8, 13, 18 and 23; the version digit at 14
    // must be 1 to 5 and the variant character at 19 one of 8, 9, a, b.
    bool ok = v.size() == 36;
    for (std::size_t i = 0; ok && i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            ok = v[i] == '-';
        else
            ok = isHex(v[i]);
    }
    ok = ok && v[14] >= '1' && v[14] <= '5' &&
         std::string_view("89abAB").find(v[19]) != std::string_view::npos;
    if (ok)
        return {};
    return "Chybné UUID v poli " + std::string(field) + ": " + quoted(v);
}

std::string checkBkp(std::string_view v)
{
    bool ok = v.size() == 44;
    for (std::size_t i = 0; ok && i < 44; ++i)
        ok = (i % 9 == 8) ? v[i] == '-' : isHex(v[i]);
    if (ok)
        return {};
    return "Chybný BKP: " + quoted(v);
}

std::string checkFik(std::string_view v)
{
    // A version-4 UUID followed by a dash and two hex digits, 39 characters in all.
    bool ok = v.size() == 39 && checkUuid(v.substr(0, 36)).empty() && v[14] == '4' && v[36] == '-' &&
              isHex(v[37]) && isHex(v[38]);
    if (ok)
        return {};
    return "Chybný FIK: " + quoted(v);
}

std::string checkRezim(std::string_view v)
{
    if (v == "0" || v == "1")
        return {};
    return "Chybný režim tržby (rezim): " + quoted(v) + " (0 běžný, 1 zjednodušený)";
}

bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        std::uint32_t cp;
        // Besides truncated or malformed sequences, rejects overlong forms, surrogates and code
        // points above 0x10FFFF.
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            n = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            n = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            n = 3;
            cp = c & 0x07;
        } else
            return false;
        // The n continuation bytes follow the lead byte at i, so i+n must still be a valid index.
        if (i + n >= s.size())
            return false;
        for (std::size_t k = 1; k <= n; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // A value that fits a shorter form is refused as overlong, such as a two-byte form of a
        // value below 0x80.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10ffff ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += n + 1;
    }
    return true;
}

std::optional<std::string> normalizeAmount(std::string_view text)
{
    // Accepts an optional sign, digits, and at most two decimals after a dot or a comma: " +12,5 "
    // gives "12.50", and "007" gives "7.00".
    std::string t = trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        negative = t[i] == '-';
        ++i;
    }
    std::size_t intStart = i;
    while (i < t.size() && isDigit(t[i]))
        ++i;
    if (i == intStart)
        return std::nullopt;
    std::string intPart = t.substr(intStart, i - intStart);
    std::string frac;
    if (i < t.size()) {
        if (t[i] != '.' && t[i] != ',')
            return std::nullopt;
        ++i;
        std::size_t fracStart = i;
        while (i < t.size() && isDigit(t[i]))
            ++i;
        frac = t.substr(fracStart, i - fracStart);
        if (i != t.size() || frac.empty() || frac.size() > 2)
            return std::nullopt;
    }
    // Leading zeros are dropped before the eight-digit limit is applied, so "000000001.00" still
    // fits.
    std::size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    if (intPart.size() > 8)
        return std::nullopt;
    while (frac.size() < 2)
        frac += '0';
    // A zero loses its sign, so "-0" gives "0.00" and never the form checkAmount refuses.
    if (intPart == "0" && frac == "00")
        negative = false;
    return (negative ? "-" : "") + intPart + "." + frac;
}

std::string localDateTime(std::time_t t)
{
    struct tm lt {
    };
    // tm_gmtoff holds seconds east of UTC, so 3600 prints as "+01:00".
    localtime_r(&t, &lt);
    ParsedTime p{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
                 lt.tm_min,         lt.tm_sec,     true,       static_cast<int>(lt.tm_gmtoff / 60)};
    return formatTime(p);
}

std::optional<std::string> normalizeDateTime(std::string_view text)
{
    std::string t = trim(text);
    // The loose parser accepts a space or a T and treats the offset as optional.
    auto p = parseTime(t, false);
    if (!p)
        return std::nullopt;
    // A given offset is kept and only the layout is unified; Z becomes +00:00.
    if (p->hasOffset)
        return formatTime(*p);
    struct tm tm {
    };
    tm.tm_year = p->y - 1900;
    tm.tm_mon = p->mo - 1;
    tm.tm_mday = p->d;
    tm.tm_hour = p->h;
    tm.tm_min = p->mi;
    tm.tm_sec = p->s;
    tm.tm_isdst = -1; // let the zone rules decide whether summer time applies at that instant
    // mktime reads the fields as local time and returns -1 when it cannot represent them; a good
    // result is printed back with the offset localtime_r reports for that instant.
    std::time_t when = mktime(&tm);
    if (when == static_cast<std::time_t>(-1))
        return std::nullopt;
    return localDateTime(when);
}

std::optional<std::string> normalizeIdProvoz(std::string_view text)
{
    std::string t = trim(text);
    // Up to 12 digits; the conversion drops leading zeros, so " 007 " gives "7", while 0 and
    // values above 999999 fail.
    if (t.empty() || t.size() > 12)
        return std::nullopt;
    for (char c : t)
        if (!isDigit(c))
            return std::nullopt;
    long value = std::strtol(t.c_str(), nullptr, 10);
    if (value < 1 || value > 999999)
        return std::nullopt;
    return std::to_string(value);
}

std::string checkEic(std::string_view value, std::string_view field)
{
    // An EIČ has the same form as a DIČ; only the error text differs.
    if (checkDic(value, field).empty())
        return {};
    return "Chybné EIČ v poli " + std::string(field) + ": " + quoted(value) +
           " (očekává se CZ a 8 až 10 číslic)";
}

std::string checkIdJednotky(std::string_view value)
{
    // [1-9][0-9]{0,8}: the message carries the plain decimal form.
    bool ok = !value.empty() && value.size() <= 9 && value[0] != '0';
    // Same rule as id_provoz, but with up to nine digits: 1 to 999999999 and no leading zero.
    for (char c : value)
        ok = ok && isDigit(c);
    if (ok)
        return {};
    return "Chybné číslo evidenční jednotky (id_jednotky): " + quoted(value) +
           " (očekává se číslo 1 až 999999999)";
}

std::string checkPok(std::string_view v)
{
    // A POK has the same form as a FIK; only the error text differs.
    if (checkFik(v).empty())
        return {};
    return "Chybný POK: " + quoted(v);
}

std::optional<std::string> normalizeIdJednotky(std::string_view text)
{
    std::string t = trim(text);
    if (t.empty() || t.size() > 15)
        return std::nullopt;
    for (char c : t)
        if (!isDigit(c))
            return std::nullopt;
    // Up to 15 digits read as long long, so leading zeros vanish: "000042" gives "42".
    long long value = std::strtoll(t.c_str(), nullptr, 10);
    if (value < 1 || value > 999999999)
        return std::nullopt;
    return std::to_string(value);
}

} // namespace eet
