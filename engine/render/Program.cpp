/*
 * Builds GLSL programs and carries the state of their draws: vertex buffers that grow on demand
 * and uniforms whose values are remembered. A program with switches is compiled once for each
 * combination of them, and setting a switch changes to another variant where other uniforms upload
 * a value. GL keeps uniform values per program object, so each change of variant sends the stored
 * ones again. Setters act on the program in use, which is why bind() has to come before them and
 * release() after the draw.
 */
#include "engine/render/Program.h"

#include "engine/storage/EncryptedFile.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <algorithm>

namespace {

// Counted in floats. It has to stay above zero, because updateVbo() grows a buffer by doubling
// this number.
constexpr int InitialCapacity = 500;

QString shaderPath(const QByteArray &file)
{
    return QLatin1String(":/engine/resource/shader/" + file);
}

// Included files are expanded the same way, so they may include others but must not form a circle.
// The directive counts only at the very start of a line; `#include "a.glsl"` split at the quotes
// gives a.glsl as its second part.
QByteArray readShaderSource(const QString &path)
{
    static const QByteArray include = "#include \"";
    QByteArray source;
    for (const QByteArray &line : readEncryptedFile(path, true, true).split('\n'))
        source += line.startsWith(include) ? readShaderSource(shaderPath(line.split('"').at(1))) : line + '\n';
    return source;
}

bool addShader(QOpenGLShaderProgram *program, QOpenGLShader::ShaderTypeBit type, const QString &path,
               const QByteArrayList &switches, unsigned switchBits)
{
    const bool es = QOpenGLContext::currentContext()->isOpenGLES();
    // GLSL wants the version before anything else, so it is put in front here and the files must
    // not bring their own. ES also has no default float precision in fragment shaders.
    QByteArray header = es ? "#version 300 es\n" : "#version 130\n";
    if (es && type == QOpenGLShader::Fragment)
        header += "precision highp int;\nprecision highp float;\nprecision highp sampler2D;\n";

    QByteArray body = readShaderSource(path);
    for (int i = 0; i < switches.size(); ++i) {
        // The replacement looks for exactly `uniform bool name;` with single spaces. With two
        // switches and switchBits 2, the first becomes false and the second true.
        const QByteArray declaration = "bool " + switches[i];
        body.replace("uniform " + declaration + ';',
                     "const " + declaration + (switchBits >> i & 1 ? " = true;" : " = false;"));
    }

    // A header alone compiles, so a source that cannot be read has to be caught here.
    if (!body.trimmed().isEmpty() && program->addShaderFromSourceCode(type, header + body))
        return true;

    qDebug() << (type == QOpenGLShader::Vertex ? "Vertex shaderProgram addShaderFromSourceFile failed!"
                                               : "Fragment shaderProgram addShaderFromSourceFile failed!")
             << path << program->log();
    return false;
}

} // namespace

void buildShaderProgram(QOpenGLShaderProgram *program, const QString &vertexPath, const QString &fragmentPath,
                        const QByteArrayList &switches, unsigned switchBits)
{
    // Returning before the link leaves the program unlinked, which is how loadShaders() notices
    // the failure.
    if (!program || !addShader(program, QOpenGLShader::Vertex, vertexPath, switches, switchBits)
        || !addShader(program, QOpenGLShader::Fragment, fragmentPath, switches, switchBits))
        return;

    // The variants of a program have to agree on these. The position comes first: some desktop drivers draw nothing
    // unless attribute 0 is enabled.
    int location = 0;
    // Bound locations take effect at the next link, so this has to precede it.
    for (const char *attribute : {"inPosition", "inTexcoord", "inTexOffset"})
        program->bindAttributeLocation(attribute, location++);
    if (!program->link())
        qDebug() << "shaderProgram link failed!" << program->log();
}

Program::Program(const char *vertexFile, const char *fragmentFile, int textureUnits, const QByteArrayList &switches)
    : m_switches(switches)
    , m_textureUnits(textureUnits)
{
    initializeOpenGLFunctions();
    // The variants have to exist when this constructor ends: the members that PROGRAM_STREAM and
    // PROGRAM_UNIFORM declare in derived classes are initialised next and look up their names in
    // them.
    loadShaders(shaderPath(vertexFile), shaderPath(fragmentFile));
}

Program::~Program()
{
    for (const Stream &stream : m_streams)
        glDeleteBuffers(1, &stream.buffer);
}

void Program::loadShaders(const QString &vertexPath, const QString &fragmentPath)
{
    // The index of a variant equals its switch bits: two switches give four variants, and number 3
    // has both on. One failed variant discards them all, so isLinked() speaks for the whole set.
    for (unsigned bits = 0; bits < 1u << m_switches.size(); ++bits) {
        QOpenGLShaderProgram *variant = m_variants.emplace_back(std::make_unique<QOpenGLShaderProgram>()).get();
        buildShaderProgram(variant, vertexPath, fragmentPath, m_switches, bits);
        if (!variant->isLinked()) {
            m_variants.clear();
            return;
        }
    }
}

void Program::bind(QOpenGLVertexArrayObject *vertexArray)
{
    m_vertexArray = vertexArray;
    if (vertexArray && (vertexArray->isCreated() || vertexArray->create()))
        vertexArray->bind();
    // Starts with the variant that the previous draw ended on, since the switches keep their
    // values too.
    glUseProgram(isLinked() ? m_variants[m_variant]->programId() : 0);
}

void Program::release()
{
    // The enabled attributes are part of the vertex array object's state, so they are disabled
    // while it is still bound.
    for (const Stream &stream : m_streams) {
        if (stream.location >= 0)
            glDisableVertexAttribArray(stream.location);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (int unit = 0; unit < m_textureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glUseProgram(0);
    if (m_vertexArray)
        m_vertexArray->release();
    m_vertexArray = nullptr;
}

void Program::updateVbo(int index, int count, const float *data)
{
    if (index < 0 || index >= int(m_streams.size())) {
        qDebug("index out of vbos size");
        return;
    }
    Stream &stream = m_streams[index];
    glBindBuffer(GL_ARRAY_BUFFER, stream.buffer);
    if (stream.capacity < count) {
        // A count of 1200 takes the capacity from 500 over 1000 to 2000. Reallocating drops the
        // old contents, which does no harm as the new data is written from the start of the
        // buffer.
        while (stream.capacity < count)
            stream.capacity *= 2;
        allocate(stream);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, count * GLsizeiptr(sizeof(float)), data);
}

void Program::allocate(const Stream &stream)
{
    glBufferData(GL_ARRAY_BUFFER, stream.capacity * GLsizeiptr(sizeof(float)), nullptr, GL_STREAM_DRAW);
}

int Program::addStream(const char *name, int components)
{
    // The last variant has every switch on. A name it doesn't use gets location -1, and
    // uploadStream() then skips the stream; its index stays valid.
    Stream stream{isLinked() ? m_variants.back()->attributeLocation(name) : -1, components, 0, InitialCapacity};
    glGenBuffers(1, &stream.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, stream.buffer);
    allocate(stream);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_streams.push_back(stream);
    return int(m_streams.size()) - 1;
}

// A uniform can have a different location in each variant, or -1 where it is not used, which GL
// ignores on upload. The third switch gets the bit 4.
int Program::addUniform(const char *name)
{
    const int switchIndex = m_switches.indexOf(name);
    Uniform uniform;
    uniform.switchBit = switchIndex < 0 ? 0 : 1u << switchIndex;
    for (const std::unique_ptr<QOpenGLShaderProgram> &variant : m_variants)
        uniform.locations.push_back(variant->uniformLocation(name));
    m_uniforms.push_back(std::move(uniform));
    return int(m_uniforms.size()) - 1;
}

void Program::uploadStream(int index, const float *data, int count)
{
    const Stream &stream = m_streams[index];
    if (stream.location < 0)
        return;
    updateVbo(index, count, data);
    // GL records the buffer bound at this moment as the attribute's source, so this relies on
    // updateVbo() leaving it bound. The zero stride means tightly packed values.
    glVertexAttribPointer(stream.location, stream.components, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(stream.location);
}

void Program::setUniform(int index, Uniform::Kind kind, const float *values, int count)
{
    if (!isLinked())
        return;
    Uniform &uniform = m_uniforms[index];
    uniform.kind = kind;
    if (kind == Uniform::Floats)
        uniform.floats.assign(values, values + count);
    else if (kind != Uniform::Int)
        std::copy(values, values + count, uniform.values.begin());
    apply(uniform, uniform.locations[m_variant]);
}

void Program::apply(const Uniform &uniform, GLint location)
{
    switch (uniform.kind) {
    case Uniform::Unset:
        break;
    case Uniform::Int:
        glUniform1i(location, uniform.integer);
        break;
    case Uniform::Float:
        glUniform1f(location, uniform.values[0]);
        break;
    case Uniform::Vec2:
        glUniform2f(location, uniform.values[0], uniform.values[1]);
        break;
    case Uniform::Vec4:
        glUniform4fv(location, 1, uniform.values.data());
        break;
    case Uniform::Matrix:
        glUniformMatrix4fv(location, 1, GL_FALSE, uniform.values.data());
        break;
    case Uniform::Floats:
        glUniform1fv(location, GLsizei(uniform.floats.size()), uniform.floats.data());
        break;
    }
}

void Program::useVariant(unsigned variant)
{
    if (variant == m_variant || !isLinked())
        return;
    m_variant = variant;
    // Has to precede the loop, because glUniform calls go to the program in use.
    glUseProgram(m_variants[variant]->programId());
    for (const Uniform &uniform : m_uniforms)
        apply(uniform, uniform.locations[variant]);
}

void Program::bindTexture(int uniform, int unit, GLuint texture)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The sampler receives the number of the unit, not the texture's name.
    upload(uniform, unit);
}

void Program::upload(int uniform, bool value)
{
    // From variant 1, turning on bit 2 leads to variant 3 and turning it off again back to 1. The
    // switch itself stays Unset, so useVariant() uploads nothing for it.
    if (const unsigned bit = m_uniforms[uniform].switchBit)
        useVariant(value ? m_variant | bit : m_variant & ~bit);
    else
        upload(uniform, int(value));
}

void Program::upload(int uniform, int value)
{
    if (isLinked())
        m_uniforms[uniform].integer = value;
    setUniform(uniform, Uniform::Int, nullptr, 0);
}

void Program::upload(int uniform, float value)
{
    setUniform(uniform, Uniform::Float, &value, 1);
}

void Program::upload(int uniform, float x, float y)
{
    const float pair[] = {x, y};
    setUniform(uniform, Uniform::Vec2, pair, 2);
}

void Program::upload(int uniform, const Color &value)
{
    setUniform(uniform, Uniform::Vec4, value.data(), 4);
}

void Program::upload(int uniform, const QMatrix4x4 &value)
{
    // QMatrix4x4 stores its values by column, as GL expects, so apply() asks for no transposition.
    setUniform(uniform, Uniform::Matrix, value.constData(), 16);
}

void Program::upload(int uniform, const float *values, int count)
{
    // The values are copied, so the caller's array need not outlive the call.
    setUniform(uniform, Uniform::Floats, values, count);
}

void drawQuadAndRelease(Program &program)
{
    // Two triangles without an index buffer: each stream has to hold six vertices, which makes 18
    // floats for a position of three components.
    QOpenGLContext::currentContext()->functions()->glDrawArrays(GL_TRIANGLES, 0, 6);
    program.release();
}
