/*
 * Exports the drawing as a PSD: the flattened composite sets the document size, records are built
 * for the paper and the layers, and PsdExporter gets them together with the composite. Layer
 * pixels are not read while the records are built, but later through each record's pixelSource.
 */
#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/protobuf/DrawModel.pb.h"
#include "engine/render/Layer.h"
#include "engine/render/LayerStack.h"
#include "engine/storage/DraftFolder.h"
#include "engine/storage/PsdExport.h"

#include <cstring>

bool CoreFunctionWidget::exportPsd(const QString &path)
{
    // Widened before multiplying, as the byte count can pass the int range: 30000 x 20000 x 4 is
    // 2,400,000,000.
    const QImage composite = snapshotWithinBudget(qint64(canvasWidth()) * canvasHeight() * 4, true, true);
    if (composite.isNull())
        return false;

    const ContextUseGuard context(this);
    const int width = composite.width();
    const int height = composite.height();
    // The document is the ratio frame, which lies in the middle of the canvas.
    const QRect crop((canvasWidth() - width) / 2, (canvasHeight() - height) / 2, width, height);
    const auto record = [&](const QString &name) {
        PsdLayer layer;
        layer.bottom = height;
        layer.right = width;
        layer.crop = crop;
        layer.name = name;
        return layer;
    };

    std::vector<PsdLayer> records;
    const DrawData &data = *m_draftFolder->autoDrawData();
    // A hidden background gets no record; a shown one goes in ahead of the layers.
    if (!data.bgishide()) {
        PsdLayer paper = record(QStringLiteral("背景"));
        paper.fillColour = quint32(data.bgcolor());
        records.push_back(std::move(paper));
    }

    LayerCanvas *scratch = scratchCanvas();
    const qint64 bufferBytes = qint64(width) * height * 4;
    for (const auto &[key, layers] : m_layerStack->layerLists()) {
        for (const auto &layer : layers) {
            const QString name = QString::fromStdString(layer->name());
            PsdLayer entry = record(name.isEmpty() ? QStringLiteral("图层%1").arg(layer->info().layerno()) : name);
            // Cut to a whole number and held within 0 to 255: an opacity of 0.5 becomes 127.
            entry.opacity = qBound(0, int(layer->opacity() * 255), 255);
            entry.transparencyProtected = layer->isLockAlpha();
            entry.visible = layer->isVisible();
            entry.clipping =
                layer->clipMaskType() == LayerInfo::MASK_TOP || layer->clipMaskType() == LayerInfo::MASK_MIDDLE;
            entry.blendMode = layer->blendMode();
            const PixelRect area{crop.left(), crop.top(), crop.left() + width, crop.top() + height};
            // Holds borrowed pointers to the layer and the scratch canvas, so it may run only
            // while both exist. It fills width * height * 4 bytes, which the caller's buffer must
            // have room for.
            entry.pixelSource = [source = layer.get(), area, scratch, bufferBytes](uchar *pixels) {
                if (!scratch)
                    return false;
                const PixelBuffer read = source->readRectThrough(area, *scratch);
                if (read.size() != bufferBytes)
                    return false;
                std::memcpy(pixels, read.constData(), size_t(bufferBytes));
                return true;
            };
            records.push_back(std::move(entry));
        }
    }
    return PsdExporter(path, records, &composite);
}
