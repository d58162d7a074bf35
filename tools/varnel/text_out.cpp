// JSON texts and aligned tables for `varnel info`.
#include "text_out.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The length of the UTF-8 sequence that starts with byte c; 0 when c cannot start one.
int sequence_length(unsigned char c) {
    // The leading bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte such as
    // 0x80 matches no case and gives 0.
    return c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
}

} // namespace

bool is_utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const int n = sequence_length(static_cast<unsigned char>(s[i]));
        // Checked before the continuation bytes are read, so a text cut off inside a sequence
        // fails without reading past its end.
        if (n == 0 || s.size() - i < std::size_t(n)) return false;
        for (int k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + std::size_t(k)]) >> 6) != 2) return false;
        i += std::size_t(n);
    }
    return true;
}

std::string json_text(const std::string& s) {
    const bool utf8 = is_utf8(s);
    std::string out = "\"";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        char esc[8];
        if (c == '"' || c == '\\')
            out += '\\', out += ch;
        else if (c < 0x20 || (c >= 0x80 && !utf8))
            std::snprintf(esc, sizeof esc, "\\u%04x", c), out += esc;
        else
            out += ch;
    }
    return out + "\"";
}

std::string json_number(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    // Nine significant digits are enough to bring back a 32-bit float exactly; a double may be
    // rounded.
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

std::size_t text_width(const std::string& s) {
    if (!is_utf8(s)) return s.size();
    std::size_t n = 0;
    for (char c : s)
        n += (static_cast<unsigned char>(c) >> 6) != 2; // every byte but continuations
    return n;
}

Text_Table::Text_Table(std::vector<std::string> header, std::vector<bool> right)
    : right_(std::move(right)) {
    // The header is row 0, so it is measured, aligned and printed like the rows added later.
    rows_.push_back(std::move(header));
}

void Text_Table::add(std::vector<std::string> row) {
    rows_.push_back(std::move(row));
}

void Text_Table::print(const char* indent) const {
    // The first pass finds the widths, the second prints. Rows may differ in length; `widths`
    // grows to the longest.
    std::vector<std::size_t> widths;
    for (const auto& row : rows_)
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (widths.size() <= c) widths.push_back(0);
            widths[c] = std::max(widths[c], text_width(row[c]));
        }
    for (const auto& row : rows_) {
        std::string line = indent;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Cannot wrap below zero, since the width is the maximum over this same column.
            const std::string gap(widths[c] - text_width(row[c]), ' ');
            const bool right = c < right_.size() && right_[c];
            const bool last = c + 1 == row.size();
            line += right ? gap + row[c] : row[c] + (last ? "" : gap);
            if (!last) line += "  ";
        }
        // For a line of blanks only, the search gives npos, and npos + 1 wraps to 0, so the whole
        // line is erased, indent included.
        line.erase(line.find_last_not_of(' ') + 1); // empty last cells leave no blanks
        std::printf("%s\n", line.c_str());
    }
}
