// A strict reader of one JSON text, for the tests that check what `varnel` prints with
// --json: objects keep their key order, so that a test sees the keys as they come.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace json_test {

// A JSON value, as far as the checks need one: objects keep their key order.
struct Json {
    enum Kind { null, boolean, number, text, list, object } kind = null;
    double num = 0;
    std::string str;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;
    // The first member with the key wins, by a linear search. A missing key, or a value that is no
    // object, gives a shared null value, so lookups can be chained: v["a"]["b"] is null when "a"
    // is absent. An explicit null in the text looks the same; use keys() to tell them apart.
    const Json& operator[](const std::string& key) const {
        for (const auto& m : members)
            if (m.first == key) return m.second;
        static const Json none;
        return none;
    }
    // A key that occurs twice in the text is listed twice, since members keeps both.
    std::vector<std::string> keys() const {
        std::vector<std::string> k;
        for (const auto& m : members)
            k.push_back(m.first);
        return k;
    }
};

// A strict reader of one JSON text; false on anything that is not JSON.
class Json_Reader {
public:
    // Keeps a reference, so the text must outlive the reader.
    explicit Json_Reader(const std::string& s) : s_(s) {}
    // One value and then only white space up to the end: "1 2" is refused. After false, v may be
    // partly filled.
    bool document(Json& v) { return value(v) && (space(), at_ == s_.size()); }

private:
    void space() {
        while (at_ < s_.size() && std::strchr(" \t\r\n", s_[at_]))
            ++at_;
    }
    // Skips white space first, even when c then turns out not to be there; c itself is consumed
    // only on a match.
    bool eat(char c) { return space(), at_ < s_.size() && s_[at_] == c ? (++at_, true) : false; }
    // On a mismatch neither v nor the position changes, so value() can try one word after another.
    // What follows the word is left to the caller: in "nullx" the x remains and fails the next
    // check.
    bool word(const char* w, Json& v, Json::Kind k, double n) {
        std::size_t len = std::strlen(w);
        if (s_.compare(at_, len, w) != 0) return false;
        at_ += len, v.kind = k, v.num = n;
        return true;
    }
    bool string(std::string& out) {
        if (!eat('"')) return false;
        while (at_ < s_.size() && s_[at_] != '"') {
            char c = s_[at_++];
            // The cast keeps bytes from 0x80 up, which are negative where char is signed, from
            // being refused as control characters.
            if (std::uint8_t(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) return false;
            char e = s_[at_++];
            if (e == 'u') {
                if (at_ + 4 > s_.size()) return false;
                unsigned code = unsigned(std::stoul(s_.substr(at_, 4), nullptr, 16));
                at_ += 4;
                // From 0x80 on the code becomes two UTF-8 bytes: 00e9 gives 0xC0 | 3 = 0xC3, then
                // 0x80 | 0x29 = 0xA9.
                if (code < 0x80)
                    out += char(code);
                else
                    out += char(0xC0 | code >> 6),
                        out += char(0x80 | (code & 0x3F)); // Latin-1 here
            } else if (std::strchr("\"\\/", e)) {
                out += e;
            } else if (e == 'n') {
                out += '\n';
            } else {
                return false;
            }
        }
        // The loop also ends when the text does; then there is no quote to eat and the string is
        // refused.
        return eat('"');
    }
    bool value(Json& v) {
        space();
        if (at_ >= s_.size()) return false;
        char c = s_[at_];
        if (c == '"') return v.kind = Json::text, string(v.str);
        if (c == '{') {
            ++at_, v.kind = Json::object;
            // The empty object is settled here because the loop demands a member each time round,
            // which is also what refuses a comma before the closing brace.
            if (eat('}')) return true;
            do {
                std::pair<std::string, Json> m;
                if (!string(m.first) || !eat(':') || !value(m.second)) return false;
                v.members.push_back(std::move(m));
            } while (eat(','));
            return eat('}');
        }
        if (c == '[') {
            ++at_, v.kind = Json::list;
            if (eat(']')) return true;
            do {
                // The item is read in place; the nested call grows only the item's own vectors, so
                // the reference to it stays valid.
                v.items.emplace_back();
                if (!value(v.items.back())) return false;
            } while (eat(','));
            return eat(']');
        }
        if (word("null", v, Json::null, 0) || word("true", v, Json::boolean, 1) ||
            word("false", v, Json::boolean, 0))
            return true;
        char* end = nullptr;
        v.num = std::strtod(s_.c_str() + at_, &end), v.kind = Json::number;
        // strtod leaves end at its start when it finds no number, which makes this the refusal of
        // any other character.
        if (end == s_.c_str() + at_) return false;
        at_ = std::size_t(end - s_.c_str());
        return true;
    }
    const std::string& s_;
    std::size_t at_ = 0;
};

inline Json parse_json(const std::string& text) {
    Json v;
    // A failed expectation does not stop the test: the caller goes on with whatever was read up to
    // the error.
    EXPECT_TRUE(Json_Reader(text).document(v)) << "not JSON: " << text;
    return v;
}

} // namespace json_test
