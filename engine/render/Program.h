#pragma once

#include <QOpenGLExtraFunctions>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QMatrix4x4;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

/// Compiles and links two enciphered shader sources under the header of the current context's dialect. A line
/// `#include "name"` stands for that file of the shader folder. Failures go to the debug output.
void buildShaderProgram(QOpenGLShaderProgram *program, const QString &vertexPath, const QString &fragmentPath);

/// The base of every shader program. Everything here needs a current context.
///
/// A draw is bind(), the setters in any order (they chain), the caller's glDrawArrays, and release(). Blending, the
/// viewport and the framebuffer are the caller's. Uniforms keep their values from one draw to the next.
class Program : protected QOpenGLExtraFunctions
{
public:
    /// Premultiplied red, green, blue and alpha.
    using Color = std::array<float, 4>;

    virtual ~Program();
    Q_DISABLE_COPY_MOVE(Program)

    /// False when the shaders failed to build; such a program draws nothing.
    bool isLinked() const { return m_programId != 0; }

    /// The vertex array object has to belong to the current context; it is created if it was not yet.
    void bind(QOpenGLVertexArrayObject *vertexArray);

    /// Disables the attributes and unbinds the buffer, the textures, the program and the vertex array object. The
    /// program's highest texture unit stays the active one.
    void release();

    /// Uploads `count` floats into the buffer of one attribute stream, growing it when needed, and leaves it bound.
    void updateVbo(int index, int count, const float *data);

protected:
    /// The files are named relative to the shader folder. release() unbinds the first `textureUnits` units.
    Program(const char *vertexFile, const char *fragmentFile, int textureUnits);

    /// Gives the attribute a vertex buffer and returns the stream's index.
    int addStream(const char *name, int components);
    GLint uniformLocation(const char *name);

    void uploadStream(int index, const float *data, int count);
    void bindTexture(GLint location, int unit, GLuint texture);
    void upload(GLint location, bool value) { glUniform1i(location, value); }
    void upload(GLint location, int value) { glUniform1i(location, value); }
    void upload(GLint location, float value) { glUniform1f(location, value); }
    void upload(GLint location, const Color &value) { glUniform4fv(location, 1, value.data()); }
    void upload(GLint location, const QMatrix4x4 &value);

private:
    struct Stream
    {
        GLint location;
        int components;
        GLuint buffer;
        qint64 capacity; ///< in floats
    };

    void loadShaders(const QString &vertexPath, const QString &fragmentPath);
    void allocate(const Stream &stream);

    std::unique_ptr<QOpenGLShaderProgram> m_shaderProgram;
    GLuint m_programId = 0;
    std::vector<Stream> m_streams;
    int m_textureUnits;
    QOpenGLVertexArrayObject *m_vertexArray = nullptr; ///< between bind() and release()
};

/// Ends the draw of a bound program whose streams hold one quad.
void drawQuadAndRelease(Program &program);

// A program class lists its inputs with the macros below. Each declares a setter that returns the program and a member
// that looks the name up once, when the program is constructed. A name the shaders do not use is ignored.

#define PROGRAM_SETTER(declaration, action)                                                                            \
public:                                                                                                                \
    auto &declaration                                                                                                  \
    {                                                                                                                  \
        action;                                                                                                        \
        return *this;                                                                                                  \
    }

#define PROGRAM_LOCATION(name)                                                                                         \
private:                                                                                                               \
    const GLint m_##name = uniformLocation(#name)

/// setter(Type value)
#define PROGRAM_UNIFORM(setter, name, Type)                                                                            \
    PROGRAM_SETTER(setter(const Type &value), upload(m_##name, value))                                                 \
    PROGRAM_LOCATION(name)

/// setter(float x, float y)
#define PROGRAM_VEC2(setter, name)                                                                                     \
    PROGRAM_SETTER(setter(float x, float y), glUniform2f(m_##name, x, y))                                              \
    PROGRAM_LOCATION(name)

/// setter(const float *values, int count)
#define PROGRAM_FLOATS(setter, name)                                                                                   \
    PROGRAM_SETTER(setter(const float *values, int count), glUniform1fv(m_##name, count, values))                      \
    PROGRAM_LOCATION(name)

/// setter(GLuint texture)
#define PROGRAM_TEXTURE(setter, name, unit)                                                                            \
    PROGRAM_SETTER(setter(GLuint texture), bindTexture(m_##name, unit, texture))                                       \
    PROGRAM_LOCATION(name)

/// setter(const float *data, int floatCount), and setter(values) for a whole array or vector
#define PROGRAM_STREAM(setter, name, components)                                                                       \
    PROGRAM_SETTER(setter(const float *data, int count), uploadStream(m_##name, data, count))                          \
    template <typename Floats>                                                                                         \
    auto &setter(const Floats &values)                                                                                 \
    {                                                                                                                  \
        return setter(values.data(), int(values.size()));                                                              \
    }                                                                                                                  \
                                                                                                                       \
private:                                                                                                               \
    const int m_##name = addStream(#name, components)

/// The inputs of a program that draws textured quads.
#define PROGRAM_QUAD_INPUTS                                                                                            \
    PROGRAM_STREAM(setInPosition, inPosition, 3);                                                                      \
    PROGRAM_STREAM(setInTexcoord, inTexcoord, 2);                                                                      \
    PROGRAM_UNIFORM(setMvpMatrix, mvpMatrix, QMatrix4x4)
