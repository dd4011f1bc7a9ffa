#include "engine/canvas/WorkCreateParams.h"

#include "engine/storage/DraftFolder.h"
#include "engine/util/ImageUtils.h"

WorkCreateParams::WorkCreateParams() = default;
WorkCreateParams::WorkCreateParams(WorkCreateParams &&) noexcept = default;
WorkCreateParams &WorkCreateParams::operator=(WorkCreateParams &&) noexcept = default;
WorkCreateParams::~WorkCreateParams() = default;

WorkCreateParams WorkCreateParams::forNewCanvas(int width, int height, int ppi, const QString &dataPath)
{
    WorkCreateParams params;
    params.width = width;
    params.height = height;
    params.ppi = ppi;
    params.dataPath = dataPath;
    return params;
}

WorkCreateParams WorkCreateParams::forDraft(std::unique_ptr<DraftFolder> folder, bool replay)
{
    WorkCreateParams params;
    params.mode = replay ? ReplayCopy : ExistingDraft;
    params.draftFolder = std::move(folder);
    return params;
}

WorkCreateParams WorkCreateParams::forPicture(const QString &picturePath, const QString &dataPath)
{
    const QImage picture = loadImageRgba(picturePath).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    WorkCreateParams params = forNewCanvas(picture.width(), picture.height(), DefaultPpi, dataPath);
    params.picture = picture;
    return params;
}

namespace {

/// `side` scaled by `target / reference`: the quotient first, then the product truncated.
int scaledSide(int side, int target, int reference)
{
    return int(side * (double(target) / reference));
}

} // namespace

bool WorkCreateParams::fitPicture(QString *error)
{
    const auto fail = [error](const char *text) {
        if (error)
            *error = text;
        return false;
    };
    if (picture.isNull())
        return fail("图片加载失败");

    // The quotient comes first, in double, and the product is truncated: a 29 x 145 picture becomes 200 x 999, not
    // 200 x 1000, and works made from pictures keep the canvas sizes they were always given. A square picture stays
    // square although the quotient times its side can fall just short of the limit (97 x 97).
    const int w = picture.width();
    const int h = picture.height();
    int fittedWidth = w;
    int fittedHeight = h;
    bool fits = true;
    if (w < MinSide || h < MinSide) {
        fittedWidth = w > h ? scaledSide(w, MinSide, h) : MinSide;
        fittedHeight = w > h ? MinSide : w == h ? MinSide : scaledSide(h, MinSide, w);
        fits = std::max(fittedWidth, fittedHeight) <= MaxSide;
    } else if (w > MaxSide || h > MaxSide) {
        fittedWidth = w < h ? scaledSide(w, MaxSide, h) : MaxSide;
        fittedHeight = w < h ? MaxSide : w == h ? MaxSide : scaledSide(h, MaxSide, w);
        fits = std::min(fittedWidth, fittedHeight) >= MinSide;
    }
    width = fittedWidth;
    height = fittedHeight;
    if (!fits) {
        picture = {};
        return fail("图片宽高比例超出限制");
    }
    return true;
}
