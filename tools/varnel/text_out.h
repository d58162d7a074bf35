// What the listings of `varnel info` share: JSON strings and numbers, and text padded to a
// column by its characters rather than its bytes, so that UTF-8 names keep columns aligned.
#pragma once

#include <string>
#include <vector>

// Whether `s` is well-formed UTF-8.
bool is_utf8(const std::string& s);
// A JSON string. Texts that are not UTF-8 are taken as Latin-1, as old plug-ins write them.
std::string json_text(const std::string& s);
// A JSON number; null for what JSON cannot write.
std::string json_number(double v);
// How many columns `s` takes: its code points when it is UTF-8, else its bytes (Latin-1).
std::size_t text_width(const std::string& s);

// A table printed with each column as wide as its widest cell (header included), two blanks
// between columns and none at the end of a line; columns flagged `right` are aligned right.
class Text_Table {
public:
    Text_Table(std::vector<std::string> header, std::vector<bool> right = {});
    void add(std::vector<std::string> row);
    // Each line starts with `indent`.
    void print(const char* indent = "") const;

private:
    std::vector<std::vector<std::string>> rows_;
    std::vector<bool> right_;
};
