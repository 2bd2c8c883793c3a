#include "framework/shader_assembly.h"

#include "shaders/common_library.h"
#include "shaders/guarded_math.h"
#include "shaders/wrapper_main.h"

#include <string>

namespace fx {
namespace {

// The positions start at zero: the wrapper sets them before the effect runs,
// but a compiler that looks at one function at a time cannot see that and
// warns about a read of an uninitialised global.
const char* const kPrelude =
    "\n"
    "vec2 fxUV = vec2( 0.0 );\n"
    "vec2 fxUV0 = vec2( 0.0 );\n"
    "uniform sampler2D revealField;\n"
    "uniform sampler2D inertiaField;\n";

const char* const kPreHeader =
    "#define FX_PRE 1\n"
    "vec2 fxUV = vec2( 0.0 );\n"
    "vec2 fxUV0 = vec2( 0.0 );\n"
    "uniform sampler2D revealField;\n";

const char* const kStateHeader =
    "#define FX_STATE 1\n"
    "vec2 fxUV = vec2( 0.0 );\n"
    "vec2 fxUV0 = vec2( 0.0 );\n"
    "uniform sampler2D revealField;\n";

// Clamped so that a runaway effect cannot write inf into its 16-bit target.
const char* const kPreMain =
    "\nvoid main() { fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), vec4( 65000.0 ) ); }\n";
const char* const kStateMain =
    "\nvoid main() { fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), vec4( 65000.0 ) ); }\n";

// Applied in this order. Every new name starts with "fx" and a capital, so no
// later rule matches inside an earlier result.
const char* const kGuardedNames[][2] = {
    {"smoothstep", "fxSmoothstep"}, {"normalize", "fxNormalize"}, {"sqrt", "fxSqrt"}, {"pow", "fxPow"},
    {"atan", "fxAtan"},             {"log2", "fxLog2"},           {"log", "fxLog"},
};

bool ContinuesIdentifier(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// A call: the name, then only spaces or tabs up to "(" on the same line.
bool IsFollowedByCallParen(const std::string& text, size_t afterName) {
    size_t i = afterName;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i < text.size() && text[i] == '(';
}

void RewriteCalls(std::string& text, const std::string& name, const std::string& replacement) {
    size_t pos = text.find(name);
    while (pos != std::string::npos) {
        bool startsToken = pos == 0 || !ContinuesIdentifier(text[pos - 1]);
        if (startsToken && IsFollowedByCallParen(text, pos + name.size())) {
            text.replace(pos, name.size(), replacement);
            pos = text.find(name, pos + replacement.size());
        } else {
            pos = text.find(name, pos + 1);
        }
    }
}

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
    size_t pos = text.find(from);
    if (pos != std::string::npos) text.replace(pos, from.size(), to);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// Each piece counts its lines from its own first line, under its own
// source-string number and in a line range of its own (some drivers print 0
// for every source string), so driver messages point into the piece; the log
// names it (platform/shader_log.h). Source string 0, from line 1, stays with
// the platform's header.
enum Piece { kFrameworkPiece = 1, kLibraryPiece, kEffectPiece, kPassMainPiece };

std::string PieceStart(Piece piece) {
    static const char* const kNames[] = {"", "framework", "library", "effect", "wrapper"};
    const int number = static_cast<int>(piece);
    return "\n#line " + std::to_string(number * 100000 + 1) + " " + std::to_string(number) + " // " +
           kNames[number] + "\n";
}

// Framework lines, library, effect, pass main: the library and the effect go
// through the safe-math rewrite, which keeps every line where it was.
std::string JoinPieces(const std::string& framework, const std::string& effect, const char* passMain) {
    return PieceStart(kFrameworkPiece) + framework + kGuardedMath +
           SafeMathRewrite(PieceStart(kLibraryPiece) + kCommonLibrary + PieceStart(kEffectPiece) + effect +
                           PieceStart(kPassMainPiece) + passMain);
}

std::string MemoryPassText(const std::string& effectText, const char* header, const char* passMain) {
    std::string effect = effectText;
    ReplaceFirst(effect, "void main()", "void fxUnusedMainZyl()");  // i_uv stays: no displacement here
    return JoinPieces(header, effect, passMain);
}

}  // namespace

bool UsesGenericInertia(const std::string& effectText) {
    if (effectText.find("bodyVel") != std::string::npos) return false;
    if (effectText.find("inertia") != std::string::npos) return false;
    return true;
}

std::string SafeMathRewrite(const std::string& text) {
    std::string out = text;
    for (const auto& names : kGuardedNames) RewriteCalls(out, names[0], names[1]);
    return out;
}

std::string DefineHeader(const MainTextSwitches& s) {
    auto bit = [](bool on) { return on ? "1" : "0"; };
    return std::string("#define FX_GENERIC_INERTIA ") + bit(s.genericInertia) + "\n" +
           "#define FX_MAKE_3D " + bit(s.studio) + "\n" +
           "#define FX_MOTION_REVEAL " + bit(s.motionReveal) + "\n" +
           "#define FX_BRAND " + bit(s.brand);
}

std::string AssembleMainText(const std::string& effectText, const MainTextSwitches& s) {
    std::string effect = effectText;
    ReplaceFirst(effect, "void main()", "void fxMainZyl()");
    ReplaceAll(effect, "i_uv", "fxUV");  // the effect samples at the displaced position
    return JoinPieces(DefineHeader(s) + kPrelude, effect, kWrapperMain);
}

std::string AssemblePreText(const std::string& effectText) {
    return MemoryPassText(effectText, kPreHeader, kPreMain);
}

std::string AssembleStateText(const std::string& effectText) {
    return MemoryPassText(effectText, kStateHeader, kStateMain);
}

}  // namespace fx
