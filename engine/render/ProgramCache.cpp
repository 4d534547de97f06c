/*
 * Turns a pair of shader sources into a linked GL program, taking it from disk where it can. Link
 * gets from PathFor a file name hashed from the driver's strings and both sources, and FromBinary
 * tries that file; if this yields nothing, the sources are compiled and linked, and Store writes
 * the result to the same path for a later run. The directory and the counters are process-wide
 * globals shared by these functions. Link needs a current context, and SetDirectory must come
 * before the first Link that is to use the disk.
 */
#include "engine/render/ProgramCache.h"

#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace engine {
namespace {

std::string gDirectory;
ProgramCache::Counts gCounts;

constexpr char kMagic[4] = {'B', 'A', 'G', 'P'};
// Raise this when the header layout changes: FromBinary refuses a file with another number, and
// Link then builds from source and overwrites it.
constexpr std::uint32_t kFileVersion = 1;
// A header of magic, version, binary format and length, then the driver's binary.
constexpr std::size_t kHeader = 16;

std::string GlString(GLenum name) {
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

bool HasBinaries() {
    // epoxy gives the version as ten times major plus minor, so 41 is OpenGL 4.1, where program
    // binaries became core; an older context needs the extension.
    if (epoxy_gl_version() < 41 && !epoxy_has_gl_extension("GL_ARB_get_program_binary"))
        return false;
    // A driver may offer the calls and still list no format, in which case nothing could be stored
    // or loaded.
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    return formats > 0;
}

std::uint64_t Fnv(std::uint64_t h, const std::string& s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    // Without this step the pairs "ab", "c" and "a", "bc" would feed in the same bytes and share a
    // key.
    return (h ^ 0xFFu) * 1099511628211ull;  // a separator no text holds
}

GLuint Compile(GLenum type, const char* src, std::string* error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string("shader compile failed: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

bool Linked(GLuint p) {
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok != 0;
}

GLuint FromBinary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened is an ordinary miss and does not count as refused.
    if (!in) return 0;
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint32_t version = 0, format = 0, length = 0;
    if (file.size() < kHeader || std::memcmp(file.data(), kMagic, 4) != 0) {
        ++gCounts.refused;
        return 0;
    }
    std::memcpy(&version, file.data() + 4, 4);
    std::memcpy(&format, file.data() + 8, 4);
    std::memcpy(&length, file.data() + 12, 4);
    // The size check above keeps this subtraction from wrapping. A file of 116 bytes must state a
    // length of 100, so a truncated one is dropped before the driver sees it.
    if (version != kFileVersion || length != file.size() - kHeader || length == 0) {
        ++gCounts.refused;
        return 0;
    }
    GLuint p = glCreateProgram();
    glProgramBinary(p, format, file.data() + kHeader, static_cast<GLsizei>(length));
    if (!Linked(p)) {
        glDeleteProgram(p);
        ++gCounts.refused;
        return 0;
    }
    ++gCounts.loaded;
    return p;
}

void Store(GLuint p, const std::string& path) {
    GLint length = 0;
    glGetProgramiv(p, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return;
    std::vector<char> file(kHeader + static_cast<std::size_t>(length));
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(p, length, &written, &format, file.data() + kHeader);
    if (written <= 0) return;
    // The driver may write less than the length it announced; the tail is cut because FromBinary
    // wants the stated length to match the file's size exactly.
    file.resize(kHeader + static_cast<std::size_t>(written));
    const std::uint32_t header[3] = {kFileVersion, static_cast<std::uint32_t>(format),
                                     static_cast<std::uint32_t>(written)};
    std::memcpy(file.data(), kMagic, 4);
    std::memcpy(file.data() + 4, header, sizeof header);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Another process may be writing the same file: each writes its own and the last rename
    // wins, whole either way.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.write(file.data(), static_cast<std::streamsize>(file.size()))) {
            out.close();
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return;
    }
    ++gCounts.stored;
}

}  // namespace

void ProgramCache::SetDirectory(std::string dir) { gDirectory = std::move(dir); }
const std::string& ProgramCache::Directory() { return gDirectory; }
// The reference is to the live counters, so a caller comparing before and after must copy them
// first.
const ProgramCache::Counts& ProgramCache::Totals() { return gCounts; }
void ProgramCache::ResetTotals() { gCounts = {}; }

std::string ProgramCache::PathFor(const char* vs, const char* fs) {
    if (gDirectory.empty()) return "";
    std::uint64_t h = 1469598103934665603ull;
    for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION})
        h = Fnv(h, GlString(name));
    h = Fnv(Fnv(h, vs), fs);
    char file[32];
    // Sixteen hex digits, ".bin" and the terminator take 21 of the 32 bytes.
    std::snprintf(file, sizeof file, "%016llx.bin", static_cast<unsigned long long>(h));
    return (std::filesystem::path(gDirectory) / file).string();
}

unsigned ProgramCache::Link(const char* vs, const char* fs, std::string* error) {
    const bool binaries = !gDirectory.empty() && HasBinaries();
    const std::string path = binaries ? PathFor(vs, fs) : std::string();
    if (binaries)
        if (GLuint p = FromBinary(path)) return p;
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    // The hint takes effect at the next link, so it has to come before glLinkProgram.
    if (binaries) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Detached as well as deleted, so that the shader objects go now rather than with the
    // program: the linked program needs neither.
    glDetachShader(p, v);
    glDetachShader(p, f);
    glDeleteShader(v);
    glDeleteShader(f);
    if (!Linked(p)) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error) *error = std::string("shader link failed: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    ++gCounts.compiled;
    // A failed store is not an error here: the program is good either way, and the next start
    // compiles again.
    if (binaries) Store(p, path);
    return p;
}

}  // namespace engine
