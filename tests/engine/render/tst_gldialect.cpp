/*
 * Draws one triangle with the shader header of the dialect in use and reads back a pixel, which
 * shows that compiling, vertex setup and drawing into a framebuffer work together in the test
 * context.
 */
#include "tests/support/GlTestContext.h"
#include "tests/support/TestMain.h"

#include <QOpenGLBuffer>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>

class TestGlDialect : public QObject
{
    Q_OBJECT

private slots:
    void drawsWithTheDialectsShaderHeader()
    {
        GlTestContext context;
        QOpenGLExtraFunctions *gl = context.gl();
        qInfo("%s", gl->glGetString(GL_VERSION));

        const QByteArray header = TestEnvironment::dialect() == GlDialect::Es
                                      ? "#version 300 es\nprecision highp float;\n"
                                      : "#version 130\n";
        QOpenGLShaderProgram program;
        QVERIFY(program.addShaderFromSourceCode(
            QOpenGLShader::Vertex, header + "in vec2 corner; void main() { gl_Position = vec4(corner, 0.0, 1.0); }"));
        QVERIFY(program.addShaderFromSourceCode(
            QOpenGLShader::Fragment, header + "out vec4 color; void main() { color = vec4(0.2, 0.4, 0.6, 1.0); }"));
        QVERIFY(program.bind());

        QOpenGLFramebufferObject target(4, 4);
        QVERIFY(target.bind());
        gl->glViewport(0, 0, 4, 4);

        // The attribute setup below is recorded in the bound vertex array, so this has to come
        // first.
        const QOpenGLVertexArrayObject::Binder binder(context.vao());
        // The corners reach to 3, twice the clip square's width from -1, so this single triangle
        // covers the whole target.
        const float triangle[] = {-1, -1, 3, -1, -1, 3};
        QOpenGLBuffer vertices;
        QVERIFY(vertices.create() && vertices.bind());
        vertices.allocate(triangle, sizeof triangle);
        program.enableAttributeArray("corner");
        program.setAttributeBuffer("corner", GL_FLOAT, 0, 2);
        gl->glDrawArrays(GL_TRIANGLES, 0, 3);

        // The shader's 0.2, 0.4 and 0.6 times 255 give 51, 102 and 153.
        QCOMPARE(target.toImage().pixel(2, 2), qRgb(51, 102, 153));
        QCOMPARE(gl->glGetError(), GLenum(GL_NO_ERROR));
    }
};

MORVATELLE_TEST_MAIN(TestGlDialect)
#include "tst_gldialect.moc"
