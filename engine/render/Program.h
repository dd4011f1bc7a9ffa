#pragma once

#include <QByteArrayList>
#include <QMatrix4x4>
#include <QOpenGLExtraFunctions>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

/// Compiles and links two enciphered shader sources under the header of the current context's dialect. A line
/// `#include "name"` stands for that file of the shader folder. Failures go to the debug output.
/// The bool uniforms named in `switches` become constants, each true when its bit of `switchBits` is set.
void buildShaderProgram(QOpenGLShaderProgram *program, const QString &vertexPath, const QString &fragmentPath,
                        const QByteArrayList &switches = {}, unsigned switchBits = 0);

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
    bool isLinked() const { return !m_variants.empty(); }

    /// The vertex array object has to belong to the current context; it is created if it was not yet.
    void bind(QOpenGLVertexArrayObject *vertexArray);

    /// Disables the attributes and unbinds the buffer, the textures, the program and the vertex array object. The
    /// program's highest texture unit stays the active one.
    void release();

    /// Uploads `count` floats into the buffer of one attribute stream, growing it when needed, and leaves it bound.
    void updateVbo(int index, int count, const float *data);

protected:
    /// The files are named relative to the shader folder. release() unbinds the first `textureUnits` units.
    ///
    /// A software renderer runs every branch of a shader for every pixel. So a busy program names the bool uniforms
    /// that guard its costly parts as `switches`, and is compiled once for each combination of them.
    Program(const char *vertexFile, const char *fragmentFile, int textureUnits, const QByteArrayList &switches = {});

    /// Gives the attribute a vertex buffer and returns the stream's index.
    int addStream(const char *name, int components);

    /// Looks the uniform up and returns its index.
    int addUniform(const char *name);

    void uploadStream(int index, const float *data, int count);
    void bindTexture(int uniform, int unit, GLuint texture);
    void upload(int uniform, bool value);
    void upload(int uniform, int value);
    void upload(int uniform, float value);
    void upload(int uniform, float x, float y);
    void upload(int uniform, const Color &value);
    void upload(int uniform, const QMatrix4x4 &value);
    void upload(int uniform, const float *values, int count);

private:
    struct Stream
    {
        GLint location;
        int components;
        GLuint buffer;
        qint64 capacity; ///< in floats
    };

    /// The latest value of a uniform, kept to set it again in another variant. Setting one allocates nothing, apart
    /// from an array of floats that grows.
    struct Uniform
    {
        enum Kind { Unset, Int, Float, Vec2, Vec4, Matrix, Floats };

        std::vector<GLint> locations; ///< one for each variant
        unsigned switchBit = 0; ///< 0 unless it is a switch
        Kind kind = Unset;
        GLint integer = 0;
        std::array<float, 16> values{};
        std::vector<float> floats;
    };

    void loadShaders(const QString &vertexPath, const QString &fragmentPath);
    void allocate(const Stream &stream);
    /// Stores the value as `kind` with `count` of `values` and sets it in the current variant.
    void setUniform(int index, Uniform::Kind kind, const float *values, int count);
    void apply(const Uniform &uniform, GLint location);
    void useVariant(unsigned variant);

    QByteArrayList m_switches;
    std::vector<std::unique_ptr<QOpenGLShaderProgram>> m_variants; ///< by the bits of the switches that are on
    unsigned m_variant = 0;
    std::vector<Uniform> m_uniforms;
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
    const int m_##name = addUniform(#name)

/// setter(Type value)
#define PROGRAM_UNIFORM(setter, name, Type)                                                                            \
    PROGRAM_SETTER(setter(const Type &value), upload(m_##name, value))                                                 \
    PROGRAM_LOCATION(name)

/// setter(float x, float y)
#define PROGRAM_VEC2(setter, name)                                                                                     \
    PROGRAM_SETTER(setter(float x, float y), upload(m_##name, x, y))                                                   \
    PROGRAM_LOCATION(name)

/// setter(const float *values, int count)
#define PROGRAM_FLOATS(setter, name)                                                                                   \
    PROGRAM_SETTER(setter(const float *values, int count), upload(m_##name, values, count))                            \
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
