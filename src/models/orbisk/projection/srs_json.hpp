// PROJJSON texts, decoded as JSON (escapes included), and what a caller's
// PROJJSON may carry.
//
// PROJJSON names a file in one way: a parameter value given as a string
// (the file of a grid-based transformation, in a bound or derived system);
// every parameter value of a coordinate system, and every "value" of a
// value-and-unit pair, is a number.  A member whose name speaks of a file
// is refused too, should a later PROJJSON add one.  GDAL may rewrite a
// PROJJSON text through json-c before PROJ reads it, and json-c cuts member
// names at a NUL: a member name given twice, and a control character in any
// string, are refused, so that every reader sees the members the screen saw.
// What PROJ and GDAL read again is held as in WKT (srs_wkt.hpp): the name of
// a "method" with the names of its "parameters" (proj_method_allowed), a
// geoid model's name, the PROJ string in "remarks", and every identifier ("id", "ids": "authority" exactly
// an authority of PROJ's database, "code" a plain token or digits).  A
// double quote in a string is no matter here: every JSON reader decodes it
// alike, and GDAL's node reader, which would not, reads WKT alone.
#pragma once

#include "projection/srs_proj_string.hpp"
#include "projection/srs_text.hpp"
#include "projection/srs_wkt.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbisk::projection::srs_input {

// A JSON reader for one purpose: it decodes every string (escapes and
// surrogate pairs into UTF-8), checks each member name with the kind of its
// value, and writes the value again as strict JSON: the same members in the
// same order, numbers as written, strings with no escape but those of '"'
// and '\\', no white space.  Strict RFC 8259, as PROJ's own reader; no
// recursion, and no more than max_nesting objects and arrays deep.
class JsonScan {
public:
    enum class Outcome { Valid, Invalid, Refused };

    // `authority` answers whether a name is an authority of PROJ's database.
    JsonScan(std::string_view text, const std::function<bool(std::string_view)>& authority,
             const NotGeographic& not_geographic)
        : s_(text), authority_(authority), not_geographic_(not_geographic) {}

    // Valid: the text is one JSON value and `out()` is its canonical form.
    // Refused: a member breaks the rules (a string "value", a name that
    // speaks of a file, a name given twice in one object, a control
    // character or a typographic quote in a string; an identifier or a
    // method as the header says), or the nesting is too deep.
    Outcome run() {
        std::vector<std::set<std::string>> names;  // per open container; empty for an array
        std::vector<bool> object;
        skip();
        for (;;) {
            // a value (after a member name, that name is in key_)
            char c = peek();
            if (c == '{' || c == '[') {
                ++i_;
                out_ += c;
                if (object.size() == static_cast<std::size_t>(max_nesting)) return Outcome::Refused;
                Frame frame;
                frame.element = !object.empty() && !object.back();
                frame.key = frame.element ? frames_.back().key : key_;
                frames_.push_back(std::move(frame));
                key_.clear();
                object.push_back(c == '{');
                names.emplace_back();
                skip();
                if (peek() == (c == '{' ? '}' : ']')) {
                    ++i_;
                    out_ += c == '{' ? '}' : ']';
                    object.pop_back();
                    names.pop_back();
                    frames_.pop_back();
                } else {
                    if (c == '{') {
                        Outcome m = member(names.back());
                        if (m != Outcome::Valid) return m;
                    }
                    continue;
                }
            } else if (c == '"') {
                std::string value;
                Outcome v = string(value);
                if (v != Outcome::Valid) return v;
                const bool member_value = !object.empty() && object.back();
                if (member_value && key_ == "value") return Outcome::Refused;
                if (!string_allowed(value, member_value)) return Outcome::Refused;
                put_string(value);
            } else {
                const std::size_t start = i_;
                if (!scalar()) return Outcome::Invalid;
                if (!object.empty() && object.back() && !scalar_allowed(s_.substr(start, i_ - start)))
                    return Outcome::Refused;
            }
            // after a value: a separator, closings, or the end
            for (;;) {
                skip();
                if (object.empty()) return i_ == s_.size() ? Outcome::Valid : Outcome::Invalid;
                char d = peek();
                if (d == ',') {
                    ++i_;
                    out_ += ',';
                    skip();
                    if (object.back()) {
                        Outcome m = member(names.back());
                        if (m != Outcome::Valid) return m;
                    }
                    break;
                }
                if (d == (object.back() ? '}' : ']')) {
                    ++i_;
                    out_ += d;
                    const Frame& f = frames_.back();
                    if (f.has_method) {
                        std::vector<std::string_view> parameters(f.parameters.begin(), f.parameters.end());
                        if (!proj_method_allowed(f.method, parameters)) return Outcome::Refused;
                    }
                    if (geographic(f))
                        for (const auto& [authority, code, version] : f.ids)
                            if (not_geographic_(authority, code, version)) return Outcome::Refused;
                    object.pop_back();
                    names.pop_back();
                    frames_.pop_back();
                    continue;
                }
                return Outcome::Invalid;
            }
        }
    }

    const std::string& out() const { return out_; }

private:
    // An open object or array: the name of the member it is the value of
    // (of the array it is a member of, for an element), and for an object
    // the name of its method and the names of its parameters.
    struct Frame {
        std::string key;
        bool element = false;
        std::string method;
        bool has_method = false;
        std::vector<std::string> parameters;
        std::string type, cs_subtype;
        std::vector<std::array<std::string, 3>> ids;  // authority, code, version
        bool id_begun = false;  // for an identifier object: its pair is begun
    };

    // Whether PROJ builds from the object a geographic system that it may
    // look up again (srs_wkt.hpp): not the base of a derived system.
    static bool geographic(const Frame& f) {
        if (f.key == "base_crs") return false;
        return f.type == "GeographicCRS" ||
               (f.type == "GeodeticCRS" && (f.cs_subtype.empty() || f.cs_subtype == "ellipsoidal"));
    }

    // The frame of the object that the identifier being read belongs to.
    Frame* identified() {
        const std::size_t n = frames_.size();
        const Frame& f = frames_.back();
        if (!f.element && f.key == "id" && n >= 2) return &frames_[n - 2];
        if (f.element && f.key == "ids" && n >= 3) return &frames_[n - 3];
        return nullptr;
    }

    // Records the authority or the code of an identifier in its object: one
    // pair for each identifier object, begun at its first such member.
    void record_id(const std::string& value) {
        Frame* owner = identified();
        if (!owner) return;
        if (!frames_.back().id_begun) {
            owner->ids.emplace_back();
            frames_.back().id_begun = true;
        }
        owner->ids.back()[key_ == "authority" ? 0 : key_ == "code" ? 1 : 2] = value;
    }

    std::string_view s_;
    const std::function<bool(std::string_view)>& authority_;
    const NotGeographic& not_geographic_;
    std::size_t i_ = 0;
    std::string key_;  // the name of the member whose value comes next
    std::string out_;
    std::vector<Frame> frames_;

    bool in(std::string_view member, std::string_view elements) const {
        const Frame& f = frames_.back();
        return f.element ? f.key == elements : f.key == member;
    }

    // The rules of a string value (of the member key_ when `member_value`).
    // Records a method's name and its parameters' in the object they
    // belong to.
    bool string_allowed(const std::string& value, bool member_value) {
        if (!member_value) return true;
        if (key_ == "remarks" && !proj_remarks_allowed(value)) return false;
        if (in("id", "ids")) {
            if (key_ == "authority" && !authority_(value)) return false;
            if (key_ == "code" && !is_plain_code(value)) return false;
            if (key_ == "authority" || key_ == "code" || key_ == "version") record_id(value);
        }
        if (key_ == "type") frames_.back().type = value;
        if (key_ == "subtype" && !frames_.back().element && frames_.back().key == "coordinate_system" &&
            frames_.size() >= 2)
            frames_[frames_.size() - 2].cs_subtype = value;
        if (key_ != "name") return true;
        if (in("geoid_model", "geoid_models")) {
            std::string_view name = value;
            while (!name.empty() && is_c_space(name.front())) name.remove_prefix(1);
            if (starts_ci(name, "PROJ")) return false;
        }
        const std::size_t n = frames_.size();
        if (in("method", "") && !frames_.back().element && n >= 2) {
            frames_[n - 2].method = value;
            frames_[n - 2].has_method = true;
        }
        if (frames_.back().element && frames_.back().key == "parameters" && n >= 3)
            frames_[n - 3].parameters.push_back(value);
        return true;
    }

    // The rules of a number, true, false or null (the member key_'s value).
    bool scalar_allowed(std::string_view token) {
        if (!in("id", "ids")) return true;
        if (key_ == "authority") return false;
        if (key_ == "version") {
            // PROJ writes a whole number as one; anything else is no
            // version of the database's
            if (!std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
            record_id(std::string(token));
            return true;
        }
        if (key_ != "code") return true;
        if (!std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
        record_id(std::string(token));
        return true;
    }

    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void skip() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }

    // A member name and its colon, the name new in its object.
    Outcome member(std::set<std::string>& seen) {
        if (peek() != '"') return Outcome::Invalid;
        Outcome k = string(key_);
        if (k != Outcome::Valid) return k;
        if (contains_ci(key_, "file") || !seen.insert(key_).second) return Outcome::Refused;
        skip();
        if (peek() != ':') return Outcome::Invalid;
        ++i_;
        put_string(key_);
        out_ += ':';
        skip();
        return Outcome::Valid;
    }

    void put_string(const std::string& v) {
        out_ += '"';
        for (char c : v) {
            if (c == '"' || c == '\\') out_ += '\\';
            out_ += c;
        }
        out_ += '"';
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

    // A string at the current '"', decoded into `out`; refused when it holds
    // a control character or a typographic quote, even escaped.
    Outcome string(std::string& out) {
        Outcome ok = Outcome::Valid;
        if (!decode(out)) return Outcome::Invalid;
        for (std::size_t k = 0; k < out.size(); ++k)
            if (is_control(out[k]) || (!is_ascii(out[k]) && printed_quote(std::string_view(out).substr(k))))
                ok = Outcome::Refused;
        return ok;
    }

    bool decode(std::string& out) {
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

    // A number, true, false or null, copied as written.
    bool scalar() {
        const std::size_t start = i_;
        if (!scalar_token()) return false;
        out_.append(s_.substr(start, i_ - start));
        return true;
    }

    bool scalar_token() {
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

// The PROJJSON text GDAL is given for a caller's one, or nothing when it is
// refused.  A text that is not valid JSON builds nothing in PROJ (whose
// error quotes it by column), and is given as it is only when it is plain
// ASCII that a more lenient reader could not make anything of: no escape,
// nothing that could be read as a parameter value or a file member, and no
// datum ensemble (with one, GDAL first rewrites the text through json-c,
// which accepts more than JSON).
inline std::optional<std::string> projjson_canonical(std::string_view text,
                                                     const std::function<bool(std::string_view)>& authority,
                                                     const NotGeographic& not_geographic) {
    JsonScan scan(text, authority, not_geographic);
    switch (scan.run()) {
    case JsonScan::Outcome::Valid: {
        // GDAL's tests of the raw text (its branches, and the rewrite of a
        // text holding a datum ensemble) must see the same: a mark spelt
        // with escapes by the caller would appear in the canonical text
        const std::string& out = scan.out();
        for (std::string_view w :
             {std::string_view("+proj"), std::string_view("+init"), std::string_view("datum_ensemble")})
            if (contains(out, w) != contains(text, w)) return std::nullopt;
        return out;
    }
    case JsonScan::Outcome::Refused: return std::nullopt;
    case JsonScan::Outcome::Invalid: break;
    }
    for (char c : text)
        if ((c < 0x20 || c > 0x7E) && c != ' ' && c != '\t' && c != '\n' && c != '\r') return std::nullopt;
    if (contains(text, "\\") || contains_ci(text, "value") || contains_ci(text, "file") ||
        contains_ci(text, "ensemble"))
        return std::nullopt;
    return std::string(text);
}

}  // namespace orbisk::projection::srs_input
