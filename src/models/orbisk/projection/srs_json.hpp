// PROJJSON texts, decoded as JSON (escapes included), and what a caller's
// PROJJSON may carry.
//
// PROJJSON names a file in one way: a parameter value given as a string
// (the file of a grid-based transformation, in a bound or derived system);
// every parameter value of a coordinate system, and every "value" of a
// value-and-unit pair, is a number.  A member whose name speaks of a file
// is refused too, should a later PROJJSON add one.
#pragma once

#include "projection/srs_text.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orbisk::projection::srs_input {

// A JSON reader for one purpose: it decodes every string (escapes and
// surrogate pairs into UTF-8) and reports each member name with the kind of
// its value.  Strict RFC 8259, as PROJ's own reader; no recursion, so any
// depth is read.
class JsonScan {
public:
    explicit JsonScan(std::string_view text) : s_(text) {}

    // True when the text is one valid JSON value and no member breaks the
    // rule; `valid` tells the two failures apart.
    bool run(bool& valid) {
        valid = false;
        enum class In { Array, Object };
        std::vector<In> stack;
        skip();
        for (;;) {
            // a value (after a member name, that name is in key_)
            char c = peek();
            if (c == '{' || c == '[') {
                ++i_;
                key_.clear();
                stack.push_back(c == '{' ? In::Object : In::Array);
                skip();
                if (peek() == (c == '{' ? '}' : ']')) {
                    ++i_;
                    stack.pop_back();
                } else {
                    if (c == '{' && !member()) return false;
                    continue;
                }
            } else if (c == '"') {
                std::string value;
                if (!string(value)) return false;
                if (!stack.empty() && stack.back() == In::Object && key_ == "value") {
                    valid = true;  // well formed as far as read; refused all the same
                    return false;
                }
            } else if (!scalar()) {
                return false;
            }
            // after a value: a separator, closings, or the end
            for (;;) {
                skip();
                if (stack.empty()) {
                    valid = i_ == s_.size();
                    return valid;
                }
                char d = peek();
                if (d == ',') {
                    ++i_;
                    skip();
                    if (stack.back() == In::Object && !member()) return false;
                    break;
                }
                if (d == (stack.back() == In::Object ? '}' : ']')) {
                    ++i_;
                    stack.pop_back();
                    continue;
                }
                return false;
            }
        }
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
    std::string key_;  // the name of the member whose value comes next

    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void skip() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }

    // A member name and its colon; false for a malformed one and for a name
    // that speaks of a file.
    bool member() {
        if (peek() != '"' || !string(key_)) return false;
        if (contains_ci(key_, "file")) return false;
        skip();
        if (peek() != ':') return false;
        ++i_;
        skip();
        return true;
    }

    static void put_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool hex4(std::uint32_t& v) {
        if (s_.size() - i_ < 4) return false;
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char h = s_[i_++];
            v <<= 4;
            if (h >= '0' && h <= '9')
                v |= static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f')
                v |= static_cast<std::uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                v |= static_cast<std::uint32_t>(h - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // A string at the current '"', decoded into `out`.
    bool string(std::string& out) {
        out.clear();
        ++i_;
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ == s_.size()) return false;
            char e = s_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (s_.size() - i_ < 2 || s_[i_] != '\\' || s_[i_ + 1] != 'u') return false;
                    i_ += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return false;
                }
                put_utf8(out, cp);
                break;
            }
            default: return false;
            }
        }
        return false;
    }

    // A number, true, false or null.
    bool scalar() {
        for (std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
            if (s_.substr(i_, word.size()) == word) {
                i_ += word.size();
                return true;
            }
        }
        auto digit = [&] { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; };
        if (peek() == '-') ++i_;
        if (peek() == '0') {
            ++i_;
        } else if (digit()) {
            while (digit()) ++i_;
        } else {
            return false;
        }
        if (peek() == '.') {
            ++i_;
            if (!digit()) return false;
            while (digit()) ++i_;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++i_;
            if (peek() == '+' || peek() == '-') ++i_;
            if (!digit()) return false;
            while (digit()) ++i_;
        }
        return true;
    }
};

// True when a PROJJSON text names no file.  A text that is not valid JSON
// builds nothing in PROJ and is let through for PROJ's own error, unless it
// holds what could be read as a parameter value or a file member by a more
// lenient reader (an escape, "value", "file").
inline bool projjson_allowed(std::string_view text) {
    bool valid = false;
    if (JsonScan(text).run(valid)) return true;
    if (valid) return false;
    return text.find('\\') == std::string_view::npos && !contains_ci(text, "value") && !contains_ci(text, "file");
}

}  // namespace orbisk::projection::srs_input
