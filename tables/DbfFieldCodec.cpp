// The fields of a raw record read and written: the dBASE text and number kinds and the FoxPro
// binary ones. A number too wide for its field is never stored with cut digits.
#include "tables/DbfFieldCodec.h"
#include "app/Ansi.h"
#include "app/Utils.h"
#include <QtEndian>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The blank-trimmed slice of a field.
std::string_view Slice(const DbfField& f, const char* raw) {
    // Leading and trailing blanks and NULs are cut, so an all-blank field becomes empty.
    std::string_view s(raw + f.offset, size_t(f.width));
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}

// Formats a number for an N/F field; false when it needs more characters than the field has.
bool FormatNumberField(const DbfField& f, double value, QByteArray& out) {
    if (!std::isfinite(value)) return false;
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, f.decimals);
    // Formatting that does not fit the buffer counts as too wide.
    if (r.ec != std::errc()) return false;
    std::string_view s(buf, size_t(r.ptr - buf));
    // A value that rounds to zero, such as -0.001 with 2 decimals giving "-0.00", loses its sign.
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string_view::npos)
        s.remove_prefix(1); // no "-0.0"
    if (int(s.size()) > f.width) return false;
    // Right-aligned with leading spaces: width 8 and "12.50" give three spaces and then "12.50".
    // On false, `out` is left unchanged.
    out = QByteArray(f.width - int(s.size()), ' ') + QByteArray(s.data(), qsizetype(s.size()));
    return true;
}

} // namespace

// Reads a field as a number; false when it is empty (blank, or '*' as shapelib writes NULL).
bool ReadFieldNumber(const DbfField& f, const char* raw, double& out) {
    out = 0;
    switch (f.kind) {
    case 'I': {
        uint32_t u;
        std::memcpy(&u, raw + f.offset, 4);
        out = double(int32_t(qFromLittleEndian(u)));
        return true;
    }
    case 'B': {
        uint64_t u;
        std::memcpy(&u, raw + f.offset, 8);
        u = qFromLittleEndian(u);
        std::memcpy(&out, &u, 8);
        // NaN or infinity reads as 0 but still counts as a value.
        if (!std::isfinite(out)) out = 0;
        return true;
    }
    case 'Y': {
        uint64_t u;
        std::memcpy(&u, raw + f.offset, 8);
        // Y is a 64-bit integer in ten-thousandths: stored 123456 reads as 12.3456.
        out = double(int64_t(qFromLittleEndian(u))) / 10000.0;
        return true;
    }
    case 'L': {
        const char c = raw[f.offset];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return out = 1, true;
        // A false letter gives 0 and true; any other byte, such as a blank, means empty.
        return c == 'F' || c == 'f' || c == 'N' || c == 'n';
    }
    default: {
        std::string_view s = Slice(f, raw);
        if (s.empty() || s.front() == '*') return false;
        // Kinds other than N and F go through ReadNumberAscii.
        if (f.kind != 'N' && f.kind != 'F') {
            out = ReadNumberAscii(s);
            return true;
        }
        // from_chars does not accept a leading '+', so it is removed first.
        if (s.front() == '+') s.remove_prefix(1);
        double v = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        // Text that does not parse reads as 0 yet still counts as filled.
        out = r.ec == std::errc() && std::isfinite(v) ? v : 0;
        return true;
    }
    }
}

QString ReadFieldText(const DbfField& f, const char* raw) {
    if (f.IsNumeric() || f.kind == 'L') {
        double v;
        if (!ReadFieldNumber(f, raw, v)) return {};
        if (f.kind == 'L') return v != 0 ? "T" : "F";
        // Non-integer kinds print with up to 15 significant digits.
        return f.kind == 'I' ? QString::number(qint64(v)) : QString::number(v, 'g', 15);
    }
    QByteArray bytes(raw + f.offset, f.width);
    int n = int(bytes.size());
    // Only trailing blanks and NULs are cut; leading spaces of text are kept.
    while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0'))
        --n;
    bytes.truncate(n);
    return FromAnsi(bytes);
}

QString FieldDisplayText(const DbfField& f, const char* raw) {
    if (!f.IsNumeric()) return ReadFieldText(f, raw);
    double v;
    if (!ReadFieldNumber(f, raw, v)) return {};
    return FormatFixed(0, f.kind == 'I' ? 0 : f.decimals, v);
}

bool FieldIsEmpty(const DbfField& f, const char* raw) {
    if (!f.IsNumeric() && f.kind != 'L') return ReadFieldText(f, raw).isEmpty();
    double v;
    return !ReadFieldNumber(f, raw, v);
}

QByteArray EmptyFieldBytes(const DbfField& f) {
    const bool binary = f.kind == 'I' || f.kind == 'B' || f.kind == 'Y';
    // Binary kinds are zero bytes, so an emptied I, B or Y field reads back as 0, not as empty.
    return QByteArray(f.width, binary ? '\0' : ' ');
}

bool EncodeFieldNumber(const DbfField& f, double value, QByteArray& bytes) {
    switch (f.kind) {
    case 'N':
    case 'F':
        return FormatNumberField(f, value, bytes);
    case 'I': {
        const double r = std::round(value);
        // Values outside the int32 range store 0 and return false.
        const bool fits = std::isfinite(r) && r >= -2147483648.0 && r <= 2147483647.0;
        const uint32_t u = qToLittleEndian(uint32_t(int32_t(fits ? r : 0)));
        bytes = QByteArray(reinterpret_cast<const char*>(&u), 4);
        return fits;
    }
    case 'B': {
        uint64_t u;
        std::memcpy(&u, &value, 8);
        u = qToLittleEndian(u);
        bytes = QByteArray(reinterpret_cast<const char*>(&u), 8);
        // The bytes are written even for NaN or infinity, but the result is false.
        return std::isfinite(value);
    }
    case 'Y': {
        const double r = std::round(value * 10000.0);
        // 9.2e18 stays below the int64 limit of about 9.22e18, so the cast cannot overflow.
        const bool fits = std::isfinite(r) && std::fabs(r) < 9.2e18;
        const uint64_t u = qToLittleEndian(uint64_t(int64_t(fits ? r : 0)));
        bytes = QByteArray(reinterpret_cast<const char*>(&u), 8);
        return fits;
    }
    // Every kind not listed above gets a single 'T' or 'F' byte.
    default: // 'L'
        bytes = QByteArray(1, value != 0 ? 'T' : 'F');
        return true;
    }
}
