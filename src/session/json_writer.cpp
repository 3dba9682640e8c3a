/*
 * Builds JSON text by appending to one string. A caller opens a container with begin, announces
 * each child with element or key, writes one value after it and closes with end; key calls element
 * itself, so a member needs only key. The comma and line break before a child depend on first_,
 * which is saved on a stack for every open container. A failure only records its text while
 * writing goes on, so error has to be looked at before out is used. Floats go through to_chars and
 * are then laid out again digit by digit.
 */
#include "session/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/utf8.h"

namespace qb {

namespace {

// "d.ddde±X" as to_chars writes it, laid out the way the file writes numbers.
std::string shape_scientific(std::string_view sci) {
    bool negative = !sci.empty() && sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    std::size_t epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, epos)) {
        if (c != '.') digits += c;
    }
    int exp10 = 0;
    if (epos != std::string_view::npos) {
        std::string_view e = sci.substr(epos + 1);
        bool eneg = !e.empty() && e.front() == '-';
        // from_chars accepts no leading plus, and to_chars writes one for exponents from zero up.
        if (!e.empty() && (e.front() == '-' || e.front() == '+')) e.remove_prefix(1);
        std::from_chars(e.data(), e.data() + e.size(), exp10);
        if (eneg) exp10 = -exp10;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    if (digits == "0") exp10 = 0;

    std::string out = negative ? "-" : "";
    // 1.2345e+02 has the digits 12345 and the exponent 2, so three digits go before the point:
    // 123.45. Missing digits are filled with zeros, 1e+02 giving 100.0, and a whole number in this
    // range keeps its .0.
    if (exp10 >= -6 && exp10 <= 12) {
        if (exp10 >= 0) {
            auto units = static_cast<std::size_t>(exp10) + 1;
            std::string int_part = digits.substr(0, std::min(units, digits.size()));
            int_part.append(units - int_part.size(), '0');
            out += int_part;
            out += '.';
            out += digits.size() > units ? digits.substr(units) : "0";
        } else {
            out += "0.";
            // 1.5e-03 needs two zeros between the point and its digits: 0.0015.
            out.append(static_cast<std::size_t>(-exp10 - 1), '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += exp10 < 0 ? "e-" : "e+";
        out += std::to_string(exp10 < 0 ? -exp10 : exp10);
    }
    return out;
}

template <class F>
std::string shortest_text(F value) {
    if (!std::isfinite(value)) return "null";
    char buf[64];
    // The overload for F chooses the digits, so 0.1f gives 1e-01 and not the longer digits of the
    // same value as a double.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return shape_scientific(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

}  // namespace

std::string json_float_text(float value) { return shortest_text(value); }
std::string json_double_text(double value) { return shortest_text(value); }

void JsonWriter::begin(char bracket) {
    out += bracket;
    // The outer container's state is kept here, because first_ now speaks for the new one until
    // end restores it.
    firsts_.push_back(first_);
    first_ = true;
    ++level_;
}

void JsonWriter::end(char bracket) {
    // The level drops first so that the bracket lines up with the line that opened its container.
    // An empty container gets no line break and stays as [] or {}.
    --level_;
    if (!first_) newline();
    out += bracket;
    first_ = firsts_.back();
    firsts_.pop_back();
}

void JsonWriter::element() {
    if (!first_) out += ',';
    first_ = false;
    newline();
}

void JsonWriter::key(std::string_view name) {
    element();
    string(name);
    out += ": ";
}

void JsonWriter::string(std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            auto st = utf8_step(s, i);
            if (st.len == 0) {
                out += "\xEF\xBF\xBD";  // U+FFFD for a sequence that is not UTF-8
                // At least one byte is passed each time, so the loop ends whatever the bytes are.
                i = std::max(st.bad, i + 1);
                if (st.bad >= s.size()) i = s.size();
                continue;
            }
            out.append(s.substr(i, st.len));
            i += st.len;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case 8:
                out += "\\b";
                break;
            case 9:
                out += "\\t";
                break;
            case 10:
                out += "\\n";
                break;
            case 12:
                out += "\\f";
                break;
            case 13:
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

void JsonWriter::boolean(bool v) { out += v ? "true" : "false"; }

void JsonWriter::integer(std::uint64_t v) { out += std::to_string(v); }

void JsonWriter::null() { out += "null"; }

void JsonWriter::number(float v, std::string_view member) {
    if (!std::isfinite(v)) {
        fail("the value of `" + std::string(member) + "` is not a finite number");
    }
    // After a failure this appends null, so the text keeps its shape although error forbids its
    // use.
    out += json_float_text(v);
}

void JsonWriter::fail(std::string text) {
    if (error.empty()) error = std::move(text);
}

void JsonWriter::newline() {
    out += '\n';
    out.append(2 * static_cast<std::size_t>(level_), ' ');
}

std::string json_quoted(std::string_view s) {
    JsonWriter w;
    w.string(s);
    return std::move(w.out);
}

}  // namespace qb
