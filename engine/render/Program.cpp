#include "engine/render/Program.h"

#include "engine/storage/EncryptedFile.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

namespace {

constexpr int InitialCapacity = 500;

QString shaderPath(const QByteArray &file)
{
    return QLatin1String(":/engine/resource/shader/" + file);
}

QByteArray readShaderSource(const QString &path)
{
    static const QByteArray include = "#include \"";
    QByteArray source;
    for (const QByteArray &line : readEncryptedFile(path, true, true).split('\n'))
        source += line.startsWith(include) ? readShaderSource(shaderPath(line.split('"').at(1))) : line + '\n';
    return source;
}

bool addShader(QOpenGLShaderProgram *program, QOpenGLShader::ShaderTypeBit type, const QString &path)
{
    const bool es = QOpenGLContext::currentContext()->isOpenGLES();
    QByteArray header = es ? "#version 300 es\n" : "#version 130\n";
    if (es && type == QOpenGLShader::Fragment)
        header += "precision highp int;\nprecision highp float;\nprecision highp sampler2D;\n";

    // A header alone compiles, so a source that cannot be read has to be caught here.
    const QByteArray body = readShaderSource(path);
    if (!body.trimmed().isEmpty() && program->addShaderFromSourceCode(type, header + body))
        return true;

    qDebug() << (type == QOpenGLShader::Vertex ? "Vertex shaderProgram addShaderFromSourceFile failed!"
                                               : "Fragment shaderProgram addShaderFromSourceFile failed!")
             << path << program->log();
    return false;
}

} // namespace

void buildShaderProgram(QOpenGLShaderProgram *program, const QString &vertexPath, const QString &fragmentPath)
{
    if (!program || !addShader(program, QOpenGLShader::Vertex, vertexPath)
        || !addShader(program, QOpenGLShader::Fragment, fragmentPath))
        return;

    // Some desktop drivers draw nothing unless attribute 0 is enabled, and only the position always is.
    program->bindAttributeLocation("inPosition", 0);
    if (!program->link())
        qDebug() << "shaderProgram link failed!" << program->log();
}

Program::Program(const char *vertexFile, const char *fragmentFile, int textureUnits)
    : m_textureUnits(textureUnits)
{
    initializeOpenGLFunctions();
    loadShaders(shaderPath(vertexFile), shaderPath(fragmentFile));
}

Program::~Program()
{
    for (const Stream &stream : m_streams)
        glDeleteBuffers(1, &stream.buffer);
}

void Program::loadShaders(const QString &vertexPath, const QString &fragmentPath)
{
    m_shaderProgram = std::make_unique<QOpenGLShaderProgram>();
    buildShaderProgram(m_shaderProgram.get(), vertexPath, fragmentPath);
    m_programId = m_shaderProgram->isLinked() ? m_shaderProgram->programId() : 0;
}

void Program::bind(QOpenGLVertexArrayObject *vertexArray)
{
    m_vertexArray = vertexArray;
    if (vertexArray && (vertexArray->isCreated() || vertexArray->create()))
        vertexArray->bind();
    glUseProgram(m_programId);
}

void Program::release()
{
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
    Stream stream{isLinked() ? glGetAttribLocation(m_programId, name) : -1, components, 0, InitialCapacity};
    glGenBuffers(1, &stream.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, stream.buffer);
    allocate(stream);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_streams.push_back(stream);
    return int(m_streams.size()) - 1;
}

GLint Program::uniformLocation(const char *name)
{
    return isLinked() ? glGetUniformLocation(m_programId, name) : -1;
}

void Program::uploadStream(int index, const float *data, int count)
{
    const Stream &stream = m_streams[index];
    if (stream.location < 0)
        return;
    updateVbo(index, count, data);
    glVertexAttribPointer(stream.location, stream.components, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(stream.location);
}

void Program::bindTexture(GLint location, int unit, GLuint texture)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(location, unit);
}

void Program::upload(GLint location, const QMatrix4x4 &value)
{
    glUniformMatrix4fv(location, 1, GL_FALSE, value.constData());
}

void drawQuadAndRelease(Program &program)
{
    QOpenGLContext::currentContext()->functions()->glDrawArrays(GL_TRIANGLES, 0, 6);
    program.release();
}
