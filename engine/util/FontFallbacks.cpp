#include "engine/util/FontFallbacks.h"

#include <QFont>
#include <QGuiApplication>

namespace {

/// The Windows faces of the texts, under their English and their Chinese names.
const char *const WindowsFaces[] = {
    "Microsoft YaHei", "Microsoft YaHei UI", "微软雅黑", "SimSun", "NSimSun", "宋体", "新宋体", "SimHei", "黑体"};

} // namespace

QStringList sansCjkFamilies()
{
    return {"Noto Sans CJK SC",    "Source Han Sans SC", "Source Han Sans CN",
            "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",  "Droid Sans Fallback",
            "Noto Sans",           "DejaVu Sans",        "sans-serif"};
}

void installFontFallbacks()
{
    const QStringList fallbacks = sansCjkFamilies();
    // Qt tries the substitutes of a family it cannot find before it asks fontconfig for a fallback.
    for (const char *face : WindowsFaces)
        QFont::insertSubstitutions(QString::fromUtf8(face), fallbacks);

    QFont font = QGuiApplication::font();
    font.setFamily(fallbacks.first());
    font.setFamilies(fallbacks);
    // What fontconfig adds behind the chain is a sans face too.
    font.setStyleHint(QFont::SansSerif);
    QGuiApplication::setFont(font);
}
