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

// The text of the packed reason that starts at carried[*at] (its k_open),
// `*at` moved past it; "?" for one that is cut or names no identifier.
std::string unpacked(const std::string& carried, size_t* at, msg_lang lang)
{
    const size_t end = carried.find(k_close, *at);
    const std::string packed = carried.substr(*at + 1, end == std::string::npos ? std::string::npos
                                                                                : end - *at - 1);
    *at = end == std::string::npos ? carried.size() : end + 1;
    std::vector<std::string> fields{""};
    for (const char c : packed) {
        if (c == k_param) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    size_t id = 0;
    bool number = !fields[0].empty() && fields[0].size() < 6;
    for (const char c : fields[0]) {
        number = number && c >= '0' && c <= '9';
        id = id * 10 + static_cast<size_t>(c - '0');
    }
    const char* text = number ? msg_template(static_cast<msg>(id), lang) : nullptr;
    if (end == std::string::npos || !text) {
        return "?";
    }
    fields.erase(fields.begin());
    return filled(text, fields);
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
        out += k_param;
        for (const char c : p) {
            out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out + k_close;
}

std::string reason_text(const std::string& carried, msg_lang lang)
{
    std::string out;
    for (size_t at = 0; at < carried.size();) {
        const size_t open = carried.find(k_open, at);
        out.append(carried, at, open == std::string::npos ? std::string::npos : open - at);
        if (open == std::string::npos) {
            break;
        }
        at = open;
        out += unpacked(carried, &at, lang);
    }
    return out;
}
