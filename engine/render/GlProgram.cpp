// Shader compilation and linking for the renderer.
#include "engine/render/GlProgram.h"

#include <fmt/format.h>

#include <vector>

namespace bm {

namespace {

// Compiles a vertex and a fragment shader, links them into one program and looks up its uniforms.
// Build passes each source through Compile, which returns 0 and the driver's log on failure, and
// puts the program name and the failing stage in front of that log. Uniform needs a successful
// Build first, since locations exist only in a linked program.
std::string ShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one zeroed byte, so text.data() is still a valid empty string when the driver
    // reports a log length of 0.
    std::vector<char> text(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    return text.data();
}

GLuint Compile(GLenum stage, const char* source, std::string& error) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        error = ShaderLog(shader);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GlProgram::~GlProgram() {
    if (program_) glDeleteProgram(program_);
}

bool GlProgram::Build(std::string_view name, const char* vertexSource, const char* fragmentSource, std::string& error) {
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, error);
    if (!vs) {
        error = fmt::format("{0} vertex shader: {1}", name, error);
        return false;
    }
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!fs) {
        glDeleteShader(vs);
        error = fmt::format("{0} fragment shader: {1}", name, error);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // The shaders are still attached, so GL only marks them here and frees them along with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program_, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> text(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program_, length, nullptr, text.data());
        error = fmt::format("{0} link: {1}", name, text.data());
        return false;
    }
    return true;
}

GLint GlProgram::Uniform(const char* name) {
    const auto it = uniforms_.find(name);
    if (it != uniforms_.end()) return it->second;
    const GLint location = glGetUniformLocation(program_, name);
    // A location of -1 is cached too, so a missing uniform costs a single driver query.
    uniforms_.emplace(name, location);
    return location;
}

}  // namespace bm
