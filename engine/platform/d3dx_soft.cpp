// The layer's D3DX shader functions: an assembler that checks a shader
// text's version line and instruction names, and a high-level compiler
// that checks the profile, the braces and the entry function and lists the
// text's global constants with their registers and initial values. Both
// give code a device accepts; the devices keep shaders but draw with the
// fixed-function pipeline.
#include "engine/platform/d3d8_api.h"
#include "engine/platform/d3d_soft_entry.h"
#include "engine/platform/d3d_soft_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

namespace kyr::softd3d {

namespace {

// The longest shader text read; longer ones are refused.
constexpr UINT kMaxShaderTextBytes = 1u << 20;
// Constants listed for one compiled text; further ones are refused.
constexpr u32 kMaxShaderConstants = 256;
// Elements of one constant array.
constexpr u32 kMaxConstantElements = 256;

// Returns a view into the caller's memory, so that memory must outlive the view. With a length of
// 0 the text must end in a zero, because strlen walks to it; data must not be null, which both
// callers check first.
std::string_view textOf(const c8* data, UINT length) {
    // A length of 0 reads up to the terminating zero, as the callers pass
    // either.
    if (length == 0) return std::string_view(data, std::min<std::size_t>(std::strlen(data), kMaxShaderTextBytes));
    // A given length may count the terminating zero or run past it: "abc" passed with length 4 has
    // its zero at index 3 and gives a view of 3 characters. Without a zero the whole length is
    // text.
    const void* zero = std::memchr(data, 0, length);
    return std::string_view(data, zero ? static_cast<std::size_t>(static_cast<const c8*>(zero) - data) : length);
}

std::string lower(std::string_view s) {
    std::string r(s);
    // The cast to unsigned char matters because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// "vs.1.1", "vs_2_0", "ps.1.4", "ps_2_x" ...: the version token, 0 when
// the text is no version.
// "(line): error: what 'word'" and a line break. Built by appending: the
// compiler's overlap warning misreads a literal put before a string.
std::string lineError(u32 lineNumber, const char* what, const std::string& word) {
    std::string text = "(";
    text += std::to_string(lineNumber);
    text += "): error: ";
    text += what;
    text += " '";
    text += word;
    text += "'\n";
    return text;
}

// Turns a version word into the first token of the shader code, or returns 0 when the word is no
// known version. *pixel is written only on success, so a caller keeps its earlier value after a 0.
DWORD versionToken(std::string_view word, bool* pixel) {
    const std::string w = lower(word);
    // All accepted versions are six characters with the same separator twice, so "vs_1_1" and
    // "vs.1.1" pass while "vs_1.1" does not. The size test comes first and guards the indexing
    // after it.
    if (w.size() != 6 || (w[2] != '.' && w[2] != '_') || w[4] != w[2]) return 0;
    const bool isPixel = w.compare(0, 2, "ps") == 0;
    if (!isPixel && w.compare(0, 2, "vs") != 0) return 0;
    const char major = w[3], minor = w[5];
    static const std::set<std::string> kVertex = {"1.0", "1.1", "2.0", "2.x", "2.a", "3.0"};
    static const std::set<std::string> kPixel = {"1.0", "1.1", "1.2", "1.3", "1.4", "2.0", "2.x", "2.a", "2.b", "3.0"};
    // Both spellings are brought to the dotted form before the lookup, so the sets need one entry
    // per version. The lookup also guarantees that major is a digit, which the subtraction in the
    // return relies on.
    const std::string v = std::string(1, major) + "." + std::string(1, minor);
    if (!(isPixel ? kPixel : kVertex).count(v)) return 0;
    *pixel = isPixel;
    const u32 minorNumber = std::isdigit(static_cast<unsigned char>(minor)) ? static_cast<u32>(minor - '0') : 1u;
    // The high half tells the kind of shader, the low half holds major and minor in a byte each.
    // "ps_1_4" gives 0xFFFF0000 | 1 << 8 | 4 = 0xFFFF0104, the value kProfiles has for the same
    // name; "vs_2_x" has a letter as its minor, which counts as 1, and gives 0xFFFE0201.
    return (isPixel ? 0xFFFF0000u : 0xFFFE0000u) | (static_cast<u32>(major - '0') << 8) | minorNumber;
}

// Instruction names in lower case, without modifiers. assembleShader uses a name's place in the
// sorted set as its token, so the order written here has no effect, but adding a name shifts the
// tokens of all names sorted after it.
const std::set<std::string>& instructions() {
    static const std::set<std::string> names = {
        "abs", "add", "bem", "break", "breakc", "breakp", "call", "callnz", "cmp", "cnd", "crs", "dcl", "def",
        "defb", "defi", "dp2add", "dp3", "dp4", "dst", "dsx", "dsy", "else", "endif", "endloop", "endrep", "exp",
        "expp", "frc", "if", "ifc", "label", "lit", "log", "logp", "loop", "lrp", "m3x2", "m3x3", "m3x4", "m4x3",
        "m4x4", "mad", "max", "min", "mov", "mova", "mul", "nop", "nrm", "phase", "pow", "rcp", "rep", "ret",
        "rsq", "setp", "sge", "sgn", "sincos", "slt", "sub", "tex", "texbem", "texbeml", "texcoord", "texcrd",
        "texdepth", "texdp3", "texdp3tex", "texkill", "texld", "texldb", "texldd", "texldl", "texldp", "texm3x2depth",
        "texm3x2pad", "texm3x2tex", "texm3x3", "texm3x3pad", "texm3x3spec", "texm3x3tex", "texm3x3vspec",
        "texreg2ar", "texreg2gb", "texreg2rgb",
    };
    return names;
}

std::string stripComments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            // The loop above stopped on the line break, and the for loop's own step passes it, so
            // it has to be put out here. A comment that ends the text has none to keep.
            if (i < text.size()) out += '\n';
            continue;
        }
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i += 2;
            // Testing i + 1 keeps the look at the next character inside the text. A block comment
            // that is never closed therefore swallows the rest of the text without an error.
            while (i + 1 < text.size() && !(text[i] == '*' && text[i + 1] == '/')) {
                if (text[i] == '\n') out += '\n';
                ++i;
            }
            // i stands on the closing star here; this step moves it to the slash and the for
            // loop's step moves it past.
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

// Works line by line: the first word of the first line that isn't blank must be the version, and
// the first word of each later one an instruction. Operands are not looked at. On success the code
// is the version token, one token per instruction and the end token; on failure code is empty and
// errors holds the messages.
ShaderBuild assembleShader(const c8* data, UINT length) {
    ShaderBuild build;
    if (!data) {
        build.errors = "error: no shader text\n";
        return build;
    }
    if (length > kMaxShaderTextBytes) {
        build.errors = "error: shader text too long\n";
        return build;
    }
    const std::string text = stripComments(textOf(data, length));
    u32 lineNumber = 0;
    bool pixel = false;
    std::size_t at = 0;
    // The test is <= so that an empty text still runs once. When no line break is left, end
    // becomes the text size and at becomes one more, which ends the loop.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        // A semicolon starts a comment in assembler text. It is cut here and not in stripComments,
        // because the compiler shares that function and needs semicolons to end its statements.
        if (const std::size_t semicolon = line.find(';'); semicolon != std::string::npos) line.resize(semicolon);
        std::size_t p = line.find_first_not_of(" \t\r");
        if (p == std::string::npos) continue;
        std::size_t q = line.find_first_of(" \t\r,", p);
        const std::string word = line.substr(p, q == std::string::npos ? std::string::npos : q - p);
        // Empty code means that no version has been read yet. A wrong version ends the work at
        // once, whereas unknown instructions further down are collected, so that one run reports
        // them all.
        if (build.code.empty()) {
            const DWORD version = versionToken(word, &pixel);
            if (version == 0) {
                build.errors = lineError(lineNumber, "shader version expected, found", word);
                return build;
            }
            build.code.push_back(version);
            continue;
        }
        std::string name = lower(word);
        // A leading plus marks a pixel shader instruction issued together with the one before it.
        // It is dropped for the lookup, while the error message below still shows the word as
        // written.
        if (!name.empty() && name[0] == '+') name.erase(0, 1);
        // Modifiers (mov_sat, dcl_position, tex_x2 ...) follow an underscore.
        if (const std::size_t underscore = name.find('_'); underscore != std::string::npos) name.resize(underscore);
        const auto& known = instructions();
        const auto found = known.find(name);
        if (found == known.end()) {
            build.errors += lineError(lineNumber, "unknown instruction", word);
            continue;
        }
        // The token is the name's position in the sorted set plus one, so "abs" gives 1 and "add"
        // gives 2. It is this layer's own numbering, not the opcodes of Direct3D, and 0 is not
        // used.
        build.code.push_back(static_cast<DWORD>(std::distance(known.begin(), found) + 1));
        // Leaves room for the end token pushed after the loop. The finished code stays below
        // kMaxShaderTokens, so the bounded search in readShaderCode reaches its end.
        if (build.code.size() + 1 >= kMaxShaderTokens) {
            build.errors += "error: shader too long\n";
            break;
        }
    }
    if (build.code.empty() && build.errors.empty()) build.errors = "error: shader version expected\n";
    if (!build.errors.empty()) {
        // The code gathered before or after an error is thrown away, so a failed build carries no
        // partial shader.
        build.code.clear();
        return build;
    }
    build.code.push_back(kShaderEndToken);
    build.ok = true;
    return build;
}

namespace {

// A compile target and the version token its code starts with. Names are matched exactly and with
// case, unlike the version line of the assembler, which goes through lower().
struct Profile {
    const c8* name;
    DWORD version;
};

constexpr Profile kProfiles[] = {
    {"vs_1_1", 0xFFFE0101u}, {"vs_2_0", 0xFFFE0200u}, {"vs_2_a", 0xFFFE0201u}, {"vs_2_sw", 0xFFFE02FFu},
    {"vs_3_0", 0xFFFE0300u}, {"ps_1_1", 0xFFFF0101u}, {"ps_1_2", 0xFFFF0102u}, {"ps_1_3", 0xFFFF0103u},
    {"ps_1_4", 0xFFFF0104u}, {"ps_2_0", 0xFFFF0200u}, {"ps_2_a", 0xFFFF0201u}, {"ps_2_b", 0xFFFF0202u},
    {"ps_2_sw", 0xFFFF02FFu}, {"ps_3_0", 0xFFFF0300u},
};

bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Splits a declaration into tokens: runs of identifier characters and points stay whole, any other
// visible character becomes a word of its own, and white space only separates. "float4 v[3]" gives
// float4, v, [, 3, ]. parseDeclaration relies on these positions.
std::vector<std::string> words(std::string_view s) {
    std::vector<std::string> out;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) out.push_back(current);
        current.clear();
    };
    for (char c : s) {
        if (isIdentifierChar(c) || c == '.') {
            current += c;
        } else {
            flush();
            if (!std::isspace(static_cast<unsigned char>(c))) out.emplace_back(1, c);
        }
    }
    flush();
    return out;
}

// Registers and shape of a declared type; false for a type that holds no
// constant (a struct, an unknown word).
bool shapeOf(const std::string& type, bool rowMajor, ShaderConstant* c) {
    static const char* const kScalars[] = {"float", "half", "double", "int", "bool", "uint", "dword"};
    if (type.rfind("sampler", 0) == 0 || type == "texture") {
        c->set = D3DXRS_SAMPLER;
        c->parameterClass = D3DXPC_OBJECT;
        c->type = D3DXPT_SAMPLER2D;
        c->rows = c->columns = 1;
        c->registerCount = 1;
        return true;
    }
    if (type == "matrix") {
        c->parameterClass = rowMajor ? D3DXPC_MATRIX_ROWS : D3DXPC_MATRIX_COLUMNS;
        c->rows = c->columns = 4;
        c->registerCount = 4;
        return true;
    }
    for (const char* scalar : kScalars) {
        const std::size_t n = std::strlen(scalar);
        if (type.compare(0, n, scalar) != 0) continue;
        // What follows the scalar name gives the shape: nothing for a scalar, one digit for a
        // vector, digit x digit for a matrix. No scalar name begins with another, so a rest that
        // fits none of these can be refused without trying the others.
        const std::string rest = type.substr(n);
        c->type = (type[0] == 'i' || type[0] == 'u' || type[0] == 'd') && type != "double" ? D3DXPT_INT
                  : type[0] == 'b'                                                        ? D3DXPT_BOOL
                                                                                           : D3DXPT_FLOAT;
        if (rest.empty()) {
            c->parameterClass = D3DXPC_SCALAR;
            c->rows = c->columns = 1;
            c->registerCount = 1;
            return true;
        }
        if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
            c->parameterClass = D3DXPC_VECTOR;
            c->rows = 1;
            c->columns = static_cast<u32>(rest[0] - '0');
            c->registerCount = 1;
            return true;
        }
        if (rest.size() == 3 && rest[1] == 'x' && rest[0] >= '1' && rest[0] <= '4' && rest[2] >= '1' &&
            rest[2] <= '4') {
            c->rows = static_cast<u32>(rest[0] - '0');
            c->columns = static_cast<u32>(rest[2] - '0');
            c->parameterClass = rowMajor ? D3DXPC_MATRIX_ROWS : D3DXPC_MATRIX_COLUMNS;
            // A register holds one row or one column, depending on the storage order. float4x3
            // takes 3 registers by columns, the default, and 4 with row_major.
            c->registerCount = rowMajor ? c->rows : c->columns;
            return true;
        }
        return false;
    }
    return false;
}

// Collects the numbers in an initial value, an array size or a register number, skipping
// everything else, so braces, commas and constructor names need no parsing of their own.
std::vector<f32> numbersIn(std::string_view s) {
    std::vector<f32> values;
    std::size_t i = 0;
    // The limit is 256 × 16 = 4096 values, enough for the largest array of 4 × 4 matrices; numbers
    // beyond it are ignored.
    while (i < s.size() && values.size() < kMaxConstantElements * 16) {
        const char c = s[i];
        const bool starts = std::isdigit(static_cast<unsigned char>(c)) ||
                            ((c == '-' || c == '.') && i + 1 < s.size() &&
                             (std::isdigit(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '.'));
        // A digit right after an identifier character belongs to a name. In "float4(1, 2)" the 4
        // is skipped and the result is 1 and 2; the suffix in "1.5f" is passed over in the same
        // way once the number has been read.
        if (!starts || (i > 0 && isIdentifierChar(s[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        auto numberChar = [&](std::size_t at) {
            const char d = s[at];
            if (std::isdigit(static_cast<unsigned char>(d)) || d == '.' || d == 'e' || d == 'E') return true;
            // A sign continues the number only directly after the exponent letter, so "1e-3" is
            // one number. Looking at s[at - 1] is in range because the scan starts one character
            // after the number's first.
            return (d == '-' || d == '+') && (s[at - 1] == 'e' || s[at - 1] == 'E');
        };
        while (j < s.size() && numberChar(j)) ++j;
        // Number text is read in the "C" form whatever the locale: digits,
        // one point, an exponent.
        const std::string number(s.substr(i, j - i));
        f64 value = 0, scale = 1;
        bool negative = false, point = false;
        std::size_t k = 0;
        if (k < number.size() && number[k] == '-') {
            negative = true;
            ++k;
        }
        // All digits go into value as if there were no point, and scale grows tenfold for each
        // digit after it. "-1.5e2" reaches 15 with scale 10, becomes 1.5, then 150 through the
        // exponent, and is stored as -150.
        for (; k < number.size() && number[k] != 'e' && number[k] != 'E'; ++k) {
            if (number[k] == '.') {
                point = true;
                continue;
            }
            value = value * 10 + (number[k] - '0');
            if (point) scale *= 10;
        }
        value /= scale;
        if (k < number.size()) {
            ++k;
            bool expNegative = false;
            if (k < number.size() && (number[k] == '-' || number[k] == '+')) expNegative = number[k++] == '-';
            int exponent = 0;
            // Stopping once the exponent reaches 400 bounds the multiplying loop below for texts
            // with absurdly long exponents; one more digit on 399 gives 3999 at most. It also
            // keeps the int from overflowing.
            for (; k < number.size() && std::isdigit(static_cast<unsigned char>(number[k])) && exponent < 400; ++k) {
                exponent = exponent * 10 + (number[k] - '0');
            }
            for (int e = 0; e < exponent; ++e) value = expNegative ? value / 10 : value * 10;
        }
        values.push_back(static_cast<f32>(negative ? -value : value));
        i = j;
    }
    return values;
}

// One global declaration ("uniform float4x4 m : register(c0) = ...").
bool parseDeclaration(const std::string& statement, ShaderConstant* c, s32* explicitRegister) {
    const std::size_t equals = statement.find('=');
    // The part before the first equals sign is the declaration and the part after it the initial
    // value. Without an equals sign substr receives npos and takes the whole statement.
    const std::string head = statement.substr(0, equals);
    std::vector<std::string> w = words(head);
    bool rowMajor = false;
    std::size_t i = 0;
    for (; i < w.size(); ++i) {
        const std::string& t = w[i];
        // Statics are not set from outside, and type definitions and structs declare no constant.
        // The test sits in the loop so that "const static float x" is refused as well.
        if (t == "static" || t == "typedef" || t == "struct") return false;
        if (t == "row_major") rowMajor = true;
        if (t == "uniform" || t == "extern" || t == "const" || t == "shared" || t == "volatile" ||
            t == "row_major" || t == "column_major") {
            continue;
        }
        break;
    }
    if (i + 1 >= w.size()) return false;
    if (!shapeOf(w[i], rowMajor, c)) return false;
    const std::string& name = w[i + 1];
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    c->name = name;
    std::size_t k = i + 2;
    // The form is [ count ] in three words. The count must be written as a number: a name in the
    // brackets gives an empty list and the declaration is refused. "float4x4 m[3]" ends with 4 × 3
    // = 12 registers.
    if (k + 2 < w.size() && w[k] == "[") {
        const std::vector<f32> n = numbersIn(w[k + 1]);
        // Written so that a count that reads as NaN is refused too.
        if (n.empty() || !(n[0] >= 1 && n[0] <= kMaxConstantElements)) return false;
        c->elements = static_cast<u32>(n[0]);
        c->registerCount *= c->elements;
        k += 3;
    }
    *explicitRegister = -1;
    // Expects the five words : register ( c0 ), starting after any array size. k + 4 is the
    // closing parenthesis, so the test keeps the access to the register word in range.
    if (k + 4 < w.size() && w[k] == ":" && w[k + 1] == "register" && w[k + 2] == "(") {
        const std::string& r = w[k + 3];
        if (r.size() >= 2) {
            // Cuts off the register's letter first, because numbersIn would take the digits of
            // "c12" as part of a name; "12" reads as 12. A number out of range leaves -1, and the
            // constant gets a register in turn.
            const std::vector<f32> n = numbersIn(r.substr(1));
            if (!n.empty() && n[0] >= 0 && n[0] < kVertexShaderConstants) *explicitRegister = static_cast<s32>(n[0]);
        }
    }
    if (equals != std::string::npos) c->defaults = numbersIn(std::string_view(statement).substr(equals + 1));
    return true;
}

// Looks for the name as a whole word followed by an opening parenthesis, with white space allowed
// between. For "main" neither "domain(" nor "mainPS(" counts, and the search goes on after each
// miss. The name must not be empty, or the search would not advance; compileShader checks that.
bool findEntry(const std::string& text, const std::string& name) {
    std::size_t at = 0;
    while ((at = text.find(name, at)) != std::string::npos) {
        const bool startOk = at == 0 || !isIdentifierChar(text[at - 1]);
        std::size_t after = at + name.size();
        while (after < text.size() && std::isspace(static_cast<unsigned char>(text[after]))) ++after;
        if (startOk && after < text.size() && text[after] == '(') return true;
        at += name.size();
    }
    return false;
}

}  // namespace

// Checks the profile, then the text, then the entry function, and reports the first failure. It
// then gathers the global declarations and gives them registers. Function bodies are not
// translated, and constants are listed whether or not the entry function uses them.
ShaderBuild compileShader(const c8* data, UINT length, const c8* function, const c8* profile) {
    ShaderBuild build;
    DWORD version = 0;
    for (const Profile& p : kProfiles) {
        if (profile && std::strcmp(profile, p.name) == 0) version = p.version;
    }
    if (version == 0) {
        build.errors = std::string("error: invalid target profile '") + (profile ? profile : "") + "'\n";
        return build;
    }
    if (!data || length > kMaxShaderTextBytes) {
        build.errors = "error: no shader text\n";
        return build;
    }
    const std::string text = stripComments(textOf(data, length));
    if (!function || !*function || !findEntry(text, function)) {
        build.errors = std::string("error: entrypoint not found: '") + (function ? function : "") + "'\n";
        return build;
    }
    // Global statements: those ending at depth 0; a statement that opens a
    // brace at depth 0 (a function, a struct) is not a declaration.
    s32 depth = 0, parens = 0;
    std::string statement;
    bool statementHasBody = false;
    std::vector<std::pair<ShaderConstant, s32>> declared;
    for (char c : text) {
        if (c == '{') {
            // An equals sign before the brace means an initial value, as in "float4 a = {1, 2, 3,
            // 4};". That statement must be kept up to its semicolon so that parseDeclaration sees
            // the numbers.
            if (depth == 0 && statement.find('=') == std::string::npos) statementHasBody = true;
            ++depth;
        } else if (c == '}') {
            // Leaving with depth at -1 makes the balance check after the loop report the error.
            if (--depth < 0) break;
            if (depth == 0 && statementHasBody) {
                // A function has no semicolon after its closing brace, so its text is dropped
                // here; otherwise it would run into the next declaration. The lone semicolon after
                // a struct then yields an empty statement, which parseDeclaration refuses.
                statement.clear();
                statementHasBody = false;
                continue;
            }
        } else if (c == '(') {
            ++parens;
        } else if (c == ')') {
            --parens;
        }
        // Semicolons inside braces or parentheses do not end a global statement, so a
        // sampler_state block with several settings stays in one piece.
        if (depth == 0 && parens == 0 && c == ';') {
            ShaderConstant constant;
            s32 reg = -1;
            if (!statementHasBody && parseDeclaration(statement, &constant, &reg)) {
                if (declared.size() >= kMaxShaderConstants) {
                    build.errors = "error: too many constants\n";
                    return build;
                }
                declared.emplace_back(std::move(constant), reg);
            }
            statement.clear();
            statementHasBody = false;
            continue;
        }
        statement += c;
    }
    if (depth != 0 || parens != 0) {
        build.errors = "error: unexpected end of file (unbalanced braces or parentheses)\n";
        return build;
    }
    // The next free register of each register set, indexed by the constant's set, so samplers and
    // floats are numbered apart.
    u32 next[4] = {0, 0, 0, 0};
    for (auto& [constant, reg] : declared) {
        const u32 set = constant.set;
        // Follows the order of declaration. If a float4x4 is placed at register(c4), it covers c4
        // to c7 and next becomes 8, so a float4 declared after it gets c8. Gaps below a placed
        // constant are not filled.
        constant.registerIndex = reg >= 0 ? static_cast<u32>(reg) : next[set];
        next[set] = std::max(next[set], constant.registerIndex + constant.registerCount);
        build.constants.push_back(std::move(constant));
    }
    // The shortest code that readShaderCode accepts: a version token, whose high half tells the
    // kind, and the end token.
    build.code = {version, kShaderEndToken};
    build.ok = true;
    return build;
}

// Copies a shader out of a bare pointer that carries no length. The kind in the first token must
// match, and the end token must come within kMaxShaderTokens; the caller's array must hold that
// many tokens or contain the end token. *code includes the end token and is left alone on failure.
bool readShaderCode(const DWORD* function, bool pixel, std::vector<DWORD>* code) {
    if (!function) return false;
    const DWORD kind = function[0] >> 16;
    if (kind != (pixel ? 0xFFFFu : 0xFFFEu)) return false;
    for (u32 i = 1; i < kMaxShaderTokens; ++i) {
        if (function[i] == kShaderEndToken) {
            code->assign(function, function + i + 1);
            return true;
        }
    }
    return false;
}

ID3DXBuffer* makeTextBuffer(const std::string& text) {
    std::vector<u8> bytes(text.begin(), text.end());
    // The terminating zero is counted in the buffer's size, so its content can be read as a C
    // string.
    bytes.push_back(0);
    return new SoftBuffer(std::move(bytes));
}

ID3DXBuffer* makeCodeBuffer(const std::vector<DWORD>& code) {
    std::vector<u8> bytes(code.size() * sizeof(DWORD));
    // An empty vector may return a null pointer from data(), which memcpy must not be given even
    // for 0 bytes.
    if (!code.empty()) std::memcpy(bytes.data(), code.data(), bytes.size());
    return new SoftBuffer(std::move(bytes));
}

namespace {

// The constants of one compiled text. A handle is the address of a constant's name inside
// constants_, and descriptions point at names and values there too, so the vector must not change
// after construction and those pointers end with the table.
class ConstantTable final : public Counted<ID3DXConstantTable> {
public:
    ConstantTable(std::vector<ShaderConstant> constants, DWORD version)
        : constants_(std::move(constants)), version_(version), pixel_((version >> 16) == 0xFFFFu) {}

    void* GetBufferPointer() override { return nullptr; }
    DWORD GetBufferSize() override { return 0; }

    HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        desc->Creator = "softd3dx";
        desc->Version = version_;
        desc->Constants = static_cast<UINT>(constants_.size());
        return D3D_OK;
    }

    D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) override {
        // The table is flat: constants have no members, so any parent yields null.
        if (parent || index >= constants_.size()) return nullptr;
        return constants_[index].name.c_str();
    }

    D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const c8* name) override {
        if (parent || !name) return nullptr;
        const ShaderConstant* c = find(name);
        return c ? c->name.c_str() : nullptr;
    }

    HRESULT GetConstantDesc(D3DXHANDLE handle, D3DXCONSTANT_DESC* desc, UINT* count) override {
        const ShaderConstant* c = find(handle);
        if (!c || !count) return D3DERR_INVALIDCALL;
        // On input *count is the number of descriptions the caller has room for, on output the
        // number that exist, which is 1. Passing a null desc or a count of 0 asks for the number
        // alone.
        if (desc && *count >= 1) {
            *desc = D3DXCONSTANT_DESC{};
            desc->Name = c->name.c_str();
            desc->RegisterSet = c->set;
            desc->RegisterIndex = c->registerIndex;
            desc->RegisterCount = c->registerCount;
            desc->Class = c->parameterClass;
            desc->Type = c->type;
            desc->Rows = c->rows;
            desc->Columns = c->columns;
            desc->Elements = c->elements;
            // Four bytes per component: a float4x4 has 4 × 4 × 1 × 4 = 64 bytes, an array of three
            // 192.
            desc->Bytes = c->rows * c->columns * c->elements * 4;
            desc->DefaultValue = c->defaults.empty() ? nullptr : c->defaults.data();
        }
        *count = 1;
        return D3D_OK;
    }

    HRESULT SetDefaults(IDirect3DDevice9* device) override {
        if (!device) return D3DERR_INVALIDCALL;
        for (const ShaderConstant& c : constants_) {
            // Samplers can carry numbers taken from their sampler_state block, and these must not
            // reach the float registers.
            if (c.defaults.empty() || c.set != D3DXRS_FLOAT4) continue;
            const HRESULT result = write(device, c, c.defaults.data(), static_cast<UINT>(c.defaults.size()));
            // Stops at the first failure; constants written before it keep their new values on the
            // device.
            if (FAILED(result)) return result;
        }
        return D3D_OK;
    }

    HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE handle, const f32* data, UINT count) override {
        const ShaderConstant* c = find(handle);
        if (!device || !c || !data || c->set != D3DXRS_FLOAT4) return D3DERR_INVALIDCALL;
        return write(device, *c, data, count);
    }

private:
    // A handle is one of the table's own or, as D3DX allows, a name.
    const ShaderConstant* find(D3DXHANDLE handle) const {
        if (!handle) return nullptr;
        // Addresses are compared before texts. The table's own handles match in this first pass,
        // and a name passed as plain text is found by the second.
        for (const ShaderConstant& c : constants_) {
            if (c.name.c_str() == handle) return &c;
        }
        for (const ShaderConstant& c : constants_) {
            if (c.name == handle) return &c;
        }
        return nullptr;
    }

    // Scalars take one register each; other shapes are packed four floats
    // to a register, within the constant's registers.
    HRESULT write(IDirect3DDevice9* device, const ShaderConstant& c, const f32* data, UINT count) const {
        // The registers are read from the device, changed and written back whole, so components
        // the caller does not supply keep their values. For "float a[3]" at c5 with a count of 2,
        // c5.x and c6.x change while c7 and the other components stay.
        std::vector<f32> registers(static_cast<std::size_t>(c.registerCount) * 4, 0.0f);
        const UINT limit = c.registerCount * 4;
        auto get = [&](UINT start, f32* out, UINT n) {
            return pixel_ ? device->GetPixelShaderConstantF(start, out, n)
                          : device->GetVertexShaderConstantF(start, out, n);
        };
        HRESULT result = get(c.registerIndex, registers.data(), c.registerCount);
        if (FAILED(result)) return result;
        if (c.parameterClass == D3DXPC_SCALAR) {
            for (UINT i = 0; i < count && i < c.registerCount; ++i) {
                registers[static_cast<std::size_t>(i) * 4] = data[i];
            }
        } else {
            // Values past the constant's registers are dropped, so a count that is too large
            // cannot spill into the next constant. Matrices are copied in the given order, without
            // transposing.
            std::copy(data, data + std::min(count, limit), registers.begin());
        }
        return pixel_ ? device->SetPixelShaderConstantF(c.registerIndex, registers.data(), c.registerCount)
                      : device->SetVertexShaderConstantF(c.registerIndex, registers.data(), c.registerCount);
    }

    std::vector<ShaderConstant> constants_;
    DWORD version_ = 0;
    bool pixel_ = false;
};

}  // namespace

// Macros, includes and flags are ignored. Both outputs are optional and set to null first, so
// after the call exactly one of the two results exists, provided the caller asked for it.
HRESULT d3dxAssembleShader(const c8* data, UINT length, const D3DXMACRO*, ID3DXInclude*, DWORD,
                           ID3DXBuffer** shader, ID3DXBuffer** errors) {
    if (shader) *shader = nullptr;
    if (errors) *errors = nullptr;
    const ShaderBuild build = assembleShader(data, length);
    if (!build.ok) {
        if (errors) *errors = makeTextBuffer(build.errors);
        return D3DERR_INVALIDCALL;
    }
    if (shader) *shader = makeCodeBuffer(build.code);
    return D3D_OK;
}

HRESULT d3dxCompileShader(const c8* data, UINT length, const D3DXMACRO*, ID3DXInclude*, const c8* functionName,
                          const c8* profile, DWORD, ID3DXBuffer** shader, ID3DXBuffer** errors,
                          ID3DXConstantTable** constantTable) {
    if (shader) *shader = nullptr;
    if (errors) *errors = nullptr;
    if (constantTable) *constantTable = nullptr;
    // Not const, unlike in the assembler functions, because the constants are moved into the table
    // below. The code is only read, and its first element is still the version token the table
    // needs.
    ShaderBuild build = compileShader(data, length, functionName, profile);
    if (!build.ok) {
        if (errors) *errors = makeTextBuffer(build.errors);
        return E_FAIL;
    }
    if (shader) *shader = makeCodeBuffer(build.code);
    if (constantTable) *constantTable = new ConstantTable(std::move(build.constants), build.code[0]);
    return D3D_OK;
}

}  // namespace kyr::softd3d

namespace kyr {

HRESULT D3DXAssembleShader(const void* data, UINT length, DWORD, ID3DXBuffer** constants, ID3DXBuffer** shader,
                           ID3DXBuffer** errors) {
    if (constants) *constants = nullptr;
    if (shader) *shader = nullptr;
    if (errors) *errors = nullptr;
    const softd3d::ShaderBuild build = softd3d::assembleShader(static_cast<const c8*>(data), length);
    if (!build.ok) {
        if (errors) *errors = softd3d::makeTextBuffer(build.errors);
        return D3DERR_INVALIDCALL;
    }
    if (shader) *shader = softd3d::makeCodeBuffer(build.code);
    // The assembler collects no constant declarations, so a caller that asks for them gets an
    // empty buffer, not null.
    if (constants) *constants = new softd3d::SoftBuffer({});
    return D3D_OK;
}

}  // namespace kyr
