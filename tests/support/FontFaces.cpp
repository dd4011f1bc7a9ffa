/*
 * Checks which font faces really draw the texts of a widget tree. The texts are first collected
 * from the widgets, each with its font; every text is then laid out, and the raw fonts of its
 * glyph runs tell which faces were used, fallbacks included. Those faces are named from their own
 * name tables and compared with the allowed families. A text that fails becomes one line of the
 * result.
 */
#include "tests/support/FontFaces.h"

#include "engine/util/FontFallbacks.h"

#include <algorithm>

#include <QAbstractButton>
#include <QComboBox>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>

namespace {

const QString SansCjk = "Noto Sans CJK SC";

struct Text
{
    QString where;
    QString text;
    QFont font;
};

QString describe(const QWidget *widget)
{
    return QString("%1 \"%2\"").arg(widget->metaObject()->className(), widget->objectName());
}

/// The texts of a document fragment by fragment, each in the font its format resolves to.
void documentTexts(const QWidget *widget, const QTextDocument *document, QList<Text> &texts)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            // The format holds only what the fragment sets itself; resolve() fills in the rest
            // from the document's default font.
            QFont font = piece.charFormat().font().resolve(document->defaultFont());
            texts.append({describe(widget), piece.text(), font});
        }
    }
}

QList<Text> textsBelow(QWidget *root)
{
    QList<Text> texts;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren() leaves out the root itself, which may be a label or button too.
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        // A style sheet's font reaches a widget when it is polished, which normally happens on
        // first show. Without this call a hidden widget would report the font it had before.
        widget->ensurePolished();
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            // Markup is not drawn, so "<b>Open</b>" has to be checked as "Open". AutoText labels
            // are judged by the same test that Qt offers for guessing the format.
            const bool rich = label->textFormat() == Qt::RichText
                              || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            const QString text = rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
            texts.append({describe(widget), text, label->font()});
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            texts.append({describe(widget), button->text(), button->font()});
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            texts.append({describe(widget), edit->text(), edit->font()});
        } else if (auto *box = qobject_cast<QComboBox *>(widget)) {
            for (int i = 0; i < box->count(); ++i)
                texts.append({describe(widget), box->itemText(i), box->font()});
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            documentTexts(widget, plain->document(), texts);
        } else if (auto *rich = qobject_cast<QTextEdit *>(widget)) {
            documentTexts(widget, rich->document(), texts);
        }
    }
    return texts;
}

// Font tables are big-endian: the bytes 04 09 give 0x409. Reading past the end gives 0, so a
// missing or short table yields no records or empty fields rather than an overrun.
quint16 u16(const QByteArray &bytes, int at)
{
    return at + 2 <= bytes.size() ? quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1])) : 0;
}

/// The family a face's own name table gives in English: the typographic family when there is one, so that the light
/// and bold members of a family name it alike. The engine's family name is not to be trusted for this: a font
/// asked for by a list of families carries the whole list as its name.
QString nameTableFamily(const QRawFont &font)
{
    const QByteArray table = font.fontTable("name");
    const int count = u16(table, 2);
    const int strings = u16(table, 4);
    QString family;
    // Records start at byte 6 and take 12 bytes each, so the third one is at 30. Their string
    // offsets count from `strings`, not from the start of the table.
    for (int record = 6, i = 0; i < count; ++i, record += 12) {
        const quint16 platform = u16(table, record);
        const quint16 language = u16(table, record + 4);
        const quint16 id = u16(table, record + 6);
        const int length = u16(table, record + 8);
        const int offset = strings + u16(table, record + 10);
        // Besides records of other platforms, languages and kinds, this skips a record whose
        // string would run past the end of the table.
        if (platform != 3 || language != 0x409 || (id != 1 && id != 16) || offset + length > table.size())
            continue;
        QString name;
        // The strings are UTF-16 with the high byte first, so a length of 8 makes 4 characters.
        for (int at = offset; at + 1 < offset + length; at += 2)
            name += QChar(u16(table, at));
        // Id 16 is the typographic family and settles the matter at once. Id 1 is only remembered,
        // because a 16 may still follow; in a light face it can name the weight along with the
        // family.
        if (id == 16)
            return name;
        family = name;
    }
    return family.isEmpty() ? font.familyName() : family;
}

} // namespace

QStringList facesDrawing(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Only one line is created, and text that wrapped beyond it would have no glyph runs. The huge
    // width keeps the text from wrapping.
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QString face = nameTableFamily(run.rawFont());
        if (!faces.contains(face, Qt::CaseInsensitive))
            faces.append(face);
    }
    return faces;
}

QStringList textsOutsideSansCjk(QWidget *root, int *checked)
{
    const QStringList sansFaces = sansCjkFamilies();
    QStringList faults;
    int count = 0;
    for (const Text &text : textsBelow(root)) {
        // Blank texts show no face worth checking and are left out of `checked` too.
        if (text.text.trimmed().isEmpty())
            continue;
        ++count;
        // Both the resolved family and the drawing faces are needed. Latin text set in one of the
        // fallback faces would pass the test of faces alone, while the resolved family says
        // nothing about characters taken from elsewhere. all_of() is true for an empty list, so a
        // text without any glyph run is ruled out separately.
        const QString resolved = QFontInfo(text.font).family();
        const QStringList faces = facesDrawing(text.text, text.font);
        // A sign that the Chinese face lacks, such as ✕, may come from the Latin sans faces behind it.
        const bool sans = resolved.compare(SansCjk, Qt::CaseInsensitive) == 0 && !faces.isEmpty()
                          && std::all_of(faces.begin(), faces.end(), [&sansFaces](const QString &face) {
                                 return sansFaces.contains(face, Qt::CaseInsensitive);
                             });
        if (!sans) {
            // families() is empty for a font that was given a single family name, so family()
            // stands in for it in the message.
            QStringList asked = text.font.families();
            if (asked.isEmpty())
                asked.append(text.font.family());
            faults.append(QString("%1 \"%2\": font %3 (asked %4), drawn in %5")
                              .arg(text.where, text.text, resolved, asked.join(", "), faces.join(", ")));
        }
    }
    if (checked)
        *checked = count;
    return faults;
}
