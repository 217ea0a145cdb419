#include "disc/messages.h"

#include <vector>

namespace {

struct entry {
    const char* name;
    const char* en;
    const char* ja;
};

constexpr entry k_table[] = {
#define MESSAGE(id, en, ja) {#id, en, ja},
#include "disc/messages.def"
#undef MESSAGE
};

// The bytes that pack a reason into a string: its start, the start of each
// parameter, its end.  No text of the table holds them, and no name does
// once shown_name() has made its control bytes '?'.
constexpr char k_open = '\x01';
constexpr char k_param = '\x1F';
constexpr char k_close = '\x02';

msg_lang g_lang = msg_lang::en;

const entry* find(msg id)
{
    const auto i = static_cast<size_t>(id);
    return i < MSG_COUNT ? &k_table[i] : nullptr;
}

// The parameter number of "{n}" at `p`, and its length in `*len`; 0 where
// `p` holds none.
size_t param_at(const char* p, size_t* len)
{
    if (p[0] != '{' || p[1] < '1' || p[1] > '9' || p[2] != '}') {
        return 0;
    }
    *len = 3;
    return static_cast<size_t>(p[1] - '0');
}

std::string filled(const char* text, const std::vector<std::string>& params)
{
    std::string out;
    for (const char* p = text; *p;) {
        size_t len = 0;
        const size_t n = param_at(p, &len);
        if (n >= 1 && n <= params.size()) {
            out += params[n - 1];
            p += len;
        } else {
            out += *p++;
        }
    }
    return out;
}

// How deep reasons are told inside the parameters of others.
constexpr int k_depth_max = 8;

std::string told(const std::string& carried, msg_lang lang, int depth);

// The fields of the packed reason at carried[*at] (its k_open): its
// identifier, then its parameters, each whole with the reasons packed into
// it; `*at` moved past its k_close.  False where it is cut short.
bool fields_at(const std::string& carried, size_t* at, std::vector<std::string>* fields)
{
    int depth = 0;
    fields->assign(1, "");
    for (size_t i = *at; i < carried.size(); ++i) {
        const char c = carried[i];
        if (c == k_open && depth++ == 0) {
            continue;
        }
        if (c == k_close && --depth == 0) {
            *at = i + 1;
            return true;
        }
        if (c == k_param && depth == 1) {
            fields->emplace_back();
        } else {
            fields->back() += c;
        }
    }
    *at = carried.size();
    return false;
}

// The identifier that a field names; false where it names none.
bool identifier(const std::string& field, msg* id)
{
    size_t n = 0;
    for (const char c : field) {
        if (c < '0' || c > '9' || n > MSG_COUNT) {
            return false;
        }
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    *id = static_cast<msg>(n);
    return !field.empty() && n < MSG_COUNT;
}

// The text of the packed reason at carried[*at], `*at` moved past it; "?"
// for one that is cut or names no identifier.
std::string unpacked(const std::string& carried, size_t* at, msg_lang lang, int depth)
{
    std::vector<std::string> fields;
    msg id{};
    if (!fields_at(carried, at, &fields) || !identifier(fields[0], &id)) {
        return "?";
    }
    std::vector<std::string> params;
    for (size_t i = 1; i < fields.size(); ++i) {
        params.push_back(told(fields[i], lang, depth + 1));
    }
    return filled(msg_template(id, lang), params);
}

std::string told(const std::string& carried, msg_lang lang, int depth)
{
    if (depth > k_depth_max) {
        return "?";
    }
    std::string out;
    for (size_t at = 0; at < carried.size();) {
        const size_t open = carried.find(k_open, at);
        out.append(carried, at, open == std::string::npos ? std::string::npos : open - at);
        if (open == std::string::npos) {
            break;
        }
        at = open;
        out += unpacked(carried, &at, lang, depth);
    }
    return out;
}

// True when the packing bytes of `param` are those of whole reasons: each
// opened one closed, no parameter's start outside them.
bool whole_reasons(const std::string& param)
{
    int depth = 0;
    for (const char c : param) {
        depth += c == k_open ? 1 : c == k_close ? -1 : 0;
        if (depth < 0 || (c == k_param && depth == 0)) {
            return false;
        }
    }
    return depth == 0;
}

}  // namespace

const char* msg_name(msg id)
{
    const entry* e = find(id);
    return e ? e->name : nullptr;
}

const char* msg_template(msg id, msg_lang lang)
{
    const entry* e = find(id);
    if (!e) {
        return nullptr;
    }
    return lang == msg_lang::ja ? e->ja : e->en;
}

std::string msg_text(msg id, msg_lang lang, std::initializer_list<std::string> params)
{
    const char* text = msg_template(id, lang);
    return text ? filled(text, params) : "?";
}

void msg_use(msg_lang lang)
{
    g_lang = lang;
}

msg_lang msg_language()
{
    return g_lang;
}

msg_lang msg_lang_of_locale(const std::string& name)
{
    return name.rfind("ja", 0) == 0 ? msg_lang::ja : msg_lang::en;
}

std::string reason_of(msg id, std::initializer_list<std::string> params)
{
    std::string out = k_open + std::to_string(static_cast<unsigned>(id));
    for (const std::string& p : params) {
        const bool nested = whole_reasons(p);
        out += k_param;
        for (const char c : p) {
            const bool packing = c == k_open || c == k_close || c == k_param;
            out += static_cast<unsigned char>(c) < 0x20 && !(nested && packing) ? '?' : c;
        }
    }
    return out + k_close;
}

msg_lang reason_language(const std::string& carried, msg_lang lang)
{
    return carried.find(k_open) == std::string::npos ? msg_lang::en : lang;
}

std::string reason_text(const std::string& carried, msg_lang lang)
{
    return told(carried, lang, 0);
}
