/*
 * Turns one "NAME=VALUE" or "INDEX=VALUE" text into a checked request, or into a message saying
 * why it cannot. resolve_param reads the value before it looks for the parameter, because the
 * value's form helps find_entry choose between several matching names. value_request then converts
 * units and checks the range. Nothing is kept between calls: the helpers hand their reason back
 * through `error`, and resolve_param puts the quoted text in front of it.
 */
#include "param_spec.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t';
}

// Lower case (ASCII), without leading and trailing spaces, every run of spaces one space.
std::string normalize(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (is_space(c)) {
            // A space is added only after a non-space, so leading ones vanish and a run shrinks to
            // one; at most one is left at the end to pop. "  Voice  3\tPan " becomes "voice 3
            // pan".
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string trim(const std::string& s) {
    std::size_t from = 0, to = s.size();
    while (from < to && is_space(s[from]))
        ++from;
    while (to > from && is_space(s[to - 1]))
        --to;
    return s.substr(from, to - from);
}

bool starts_with(const std::string& s, const std::string& start) {
    // When s is shorter than start, compare sees the whole of s, finds the two unequal and the
    // result is false.
    return s.compare(0, start.size(), start) == 0;
}

// An integer written whole, a leading '-' allowed.
bool whole_index(const std::string& s, int& v) {
    // from_chars skips no spaces and takes no '+', and the end check refuses leftovers, so "5
    // level" and "+5" are looked up as names. So is an integer too large for int.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// A value as written: on/off, or a finite number and the unit after it (maybe none).
struct Value {
    enum Form { bad, toggle, numeric } form = bad;
    bool on = false;
    double number = 0.0;
    std::string unit; // as written, without the spaces around it
};

Value read_value(const std::string& text) {
    Value v;
    const std::string t = trim(text);
    if (normalize(t) == "on" || normalize(t) == "off") {
        v.form = Value::toggle, v.on = normalize(t) == "on";
        return v;
    }
    // from_chars refuses a leading '+', so it is stepped over: "+3 dB" reads as 3 with the unit
    // "dB".
    const char* at = t.data() + (!t.empty() && t[0] == '+');
    auto [end, ec] = std::from_chars(at, t.data() + t.size(), v.number);
    // from_chars also accepts "inf" and "nan", which isfinite turns away; form is still bad on
    // this return.
    if (ec != std::errc() || !std::isfinite(v.number) || end == at) return v;
    v.unit = trim(std::string(end, t.data() + t.size()));
    v.form = Value::numeric;
    return v;
}

// Static lifetime lets scale_of return a reference to it for a position past the end, as when
// `scales` is empty.
const Param_Scale unknown_scale;

const Param_Scale& scale_of(const std::vector<Param_Scale>& scales, std::size_t at) {
    return at < scales.size() ? scales[at] : unknown_scale;
}

const Param_Scale::Unit* unit_of(const Param_Scale& s, const std::string& unit) {
    for (const Param_Scale::Unit& u : s.units)
        if (normalize(u.suffix) == normalize(unit)) return &u;
    return nullptr;
}

// Whether the parameter takes a value of v's form at all (its range aside).
bool takes_form(const Param_Entry& e, const Param_Scale& s, const Value& v) {
    if (v.form == Value::toggle) return e.is_switch;
    if (!v.unit.empty()) return s.known && unit_of(s, v.unit);
    // A plain number suits every parameter, switches too, so it never narrows an ambiguous name.
    return true;
}

// "7 Main level": the index and the long name, else the name.
std::string shown(const Param_Entry& e) {
    return std::to_string(e.index) + " " + (e.long_name.empty() ? e.name : e.long_name);
}

std::string title(const Param_Entry& e) {
    return e.long_name.empty() ? e.name : e.long_name;
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// "-48 to 0 dB", "0.01 to 1 or 1 to 100 %", "-1.2 to 1.2".
std::string range_text(const Param_Scale& s) {
    // A unit with factor 1 shares the plain numbers. Dividing by another factor undoes the
    // conversion into own units: for 0.01 to 1 and "%" at 0.01, the ends become 1 and 100.
    std::string plain = number(s.min) + " to " + number(s.max), others;
    for (const Param_Scale::Unit& u : s.units) {
        if (u.factor == 1.0)
            plain += " " + u.suffix;
        else
            others += " or " + number(s.min / u.factor) + " to " + number(s.max / u.factor) + " " +
                      u.suffix;
    }
    return plain + others;
}

std::string listing(const std::vector<const Param_Entry*>& entries) {
    std::string s;
    for (const Param_Entry* e : entries)
        s += (s.empty() ? "" : ", ") + shown(*e);
    return s;
}

// The entry that the text before '=' names, else null with the reason. Several matches are
// narrowed to those that take v's form.
const Param_Entry* find_entry(const std::string& key, const std::vector<Param_Entry>& entries,
                              const std::vector<Param_Scale>& scales, const Value& v,
                              std::string& error) {
    std::vector<const Param_Entry*> whole, start, every;
    for (const Param_Entry& e : entries) {
        const std::string name = normalize(e.name), long_name = normalize(e.long_name);
        every.push_back(&e);
        if (name == key || long_name == key)
            whole.push_back(&e);
        else if (starts_with(name, key) || (!long_name.empty() && starts_with(long_name, key)))
            start.push_back(&e);
    }
    const std::vector<const Param_Entry*>& pool = whole.empty() ? start : whole;
    if (pool.empty())
        return error = "no parameter is named '" + key + "'; the parameters are " + listing(every),
               nullptr;
    // A lone match is returned even if it cannot take the value's form, so that value_request can
    // give the precise reason.
    if (pool.size() == 1) return pool[0];
    std::vector<const Param_Entry*> fit;
    for (const Param_Entry* e : pool)
        if (takes_form(*e, scale_of(scales, std::size_t(e - entries.data())), v)) fit.push_back(e);
    if (fit.size() == 1) return fit[0];
    // When no candidate takes the form, the message lists the whole pool, otherwise just those
    // that do. The comma yields null after the assignment.
    return error = "'" + key + "' names " + std::to_string(fit.empty() ? pool.size() : fit.size()) +
                   " parameters: " + listing(fit.empty() ? pool : fit) + "; give more of the name",
           nullptr;
}

// The request for entry e and value v; false with the reason. `by_name`: a plain number is
// in the parameter's own units when its scale is known.
bool value_request(const Param_Entry& e, const Param_Scale& s, const Value& v, bool by_name,
                   Param_Request& r, std::string& error) {
    r.index = e.index;
    if (v.form == Value::toggle) {
        if (!e.is_switch)
            return error = title(e) + " is not a switch: on and off are for switches", false;
        r.value = v.on ? 1.0 : 0.0, r.own_units = false;
        return true;
    }
    if (!v.unit.empty()) {
        if (!s.known)
            return error = "no units are known for this plug-in's parameters: give " + title(e) +
                           " a value from 0 to 1",
                   false;
        const Param_Scale::Unit* u = unit_of(s, v.unit);
        if (!u)
            return error = title(e) + " takes " + range_text(s) + ", not '" + v.unit + "'", false;
        r.value = v.number * u->factor;
    } else if (by_name && s.known && !e.is_switch) {
        r.value = v.number;
    } else {
        // Reached by a plain number after an index, for an unknown scale or for a switch: it must
        // be a host value.
        if (v.number < 0.0 || v.number > 1.0)
            return error = "the value must be 0 to 1" +
                           (s.known ? " (or " + range_text(s) + " after the name)" : std::string()),
                   false;
        r.value = v.number, r.own_units = false;
        return true;
    }
    // Both ends are allowed, and the comparison is in own units: with "%" at 0.01 and a top of 1,
    // "45%" has become 0.45 and passes, "150%" has become 1.5 and is refused.
    if (r.value < s.min || r.value > s.max)
        return error = title(e) + " takes " + range_text(s), false;
    r.own_units = true;
    return true;
}

} // namespace

bool resolve_param(const std::string& text, const std::vector<Param_Entry>& entries,
                   const std::vector<Param_Scale>& scales, Param_Request& request,
                   std::string& error) {
    const std::string bad = "bad --param '" + text + "': ";
    // The first '=' splits the text. Without one the key stays empty and gets the same message as
    // an empty name.
    const std::size_t eq = text.find('=');
    const std::string key = eq == std::string::npos ? "" : normalize(text.substr(0, eq));
    if (key.empty()) return error = bad + "NAME=VALUE or INDEX=VALUE expected", false;
    const Value v = read_value(text.substr(eq + 1));
    int index = 0;
    const bool by_index = whole_index(key, index);
    if (v.form == Value::bad)
        return error = bad + (by_index ? "INDEX=VALUE expected, a number from 0 to 1"
                                       : "'" + text.substr(eq + 1) + "' is not a value"),
               false;
    const Param_Entry* e = nullptr;
    if (by_index) {
        for (const Param_Entry& c : entries)
            if (c.index == index) e = &c;
        // n is unsigned, so the message gives the index range only when n is not 0; n - 1 would
        // wrap around.
        const std::size_t n = entries.size();
        if (!e)
            return error = bad + "the plug-in has " + std::to_string(n) + " parameters" +
                           (n ? " (0 to " + std::to_string(n - 1) + ")" : ""),
                   false;
    } else if (!(e = find_entry(key, entries, scales, v, error))) {
        return error = bad + error, false;
    }
    // The entry's position in `entries`, not its index field, picks the scale, so e must point
    // into that vector, as it does from both searches.
    const Param_Scale& s = scale_of(scales, std::size_t(e - entries.data()));
    if (!value_request(*e, s, v, !by_index, request, error)) return error = bad + error, false;
    return true;
}
