#pragma once

#include <QOpenGLFunctions>

#include <vector>

class CanvasView;
class FilterAction_BloomParams;
class FilterAction_ColorElementsParams;
class FilterAction_GaussianBlurParams;
class FilterAction_GrainParams;
class FilterAction_GridParams;
class FilterAction_SimpleParams;
class Layer;
class LayerCanvas;
class QOpenGLVertexArrayObject;

/// Runs the image filters on the GPU.
///
/// `target` and `scratch` have the view's canvas size; the result is left in `target` and `scratch` is overwritten.
/// Both end up wholly dirty. Parameters may come from files and peers: they are run as stored, beyond what the
/// dialogs offer, unless they are not finite, ask for more passes than can be run or put a zero where the pass
/// divides by it; such values are taken into their FilterRanges.
class FilterRunner : protected QOpenGLFunctions
{
public:
    FilterRunner(CanvasView *view, QOpenGLVertexArrayObject *vertexArray);

    /// The weights of the centre tap and of the `size` taps on either side of it.
    static std::vector<float> gaussianWeights(int size);

    /// One horizontal and one vertical pass with taps `step` pixels apart.
    void gaussianBlur(LayerCanvas *target, LayerCanvas *scratch, int step, int size, bool premultiplyLast);

    /// The whole blur filter: such passes in widening steps.
    void gaussianBlur(LayerCanvas *target, LayerCanvas *scratch, const FilterAction_GaussianBlurParams &params);
    void opposition(LayerCanvas *target, LayerCanvas *scratch);
    void mosaic(LayerCanvas *target, LayerCanvas *scratch, float cellSize);
    void sharpen(LayerCanvas *target, LayerCanvas *scratch, float strength);
    void grid(LayerCanvas *target, LayerCanvas *scratch, const FilterAction_GridParams &params);
    void colorElements(LayerCanvas *target, LayerCanvas *scratch, const FilterAction_ColorElementsParams &params);
    void grain(LayerCanvas *target, LayerCanvas *scratch, const FilterAction_GrainParams &params);

    /// `source` holds a copy of the layer and `glow` is scratch. The result goes into the layer with `intoLayer`,
    /// otherwise into `source`.
    void bloom(Layer *layer, LayerCanvas *source, LayerCanvas *glow, const FilterAction_BloomParams &params,
               bool intoLayer);
    void brightToTrans(LayerCanvas *target, LayerCanvas *scratch);
    void dispersion(LayerCanvas *target, LayerCanvas *scratch, float strength, float centerX, float centerY,
                    float width, float height);
    void oil(LayerCanvas *target, LayerCanvas *scratch, const FilterAction_SimpleParams &params, float canvasWidth,
             float canvasHeight);
    void emboss(LayerCanvas *target, LayerCanvas *scratch, const FilterAction_SimpleParams &params, float canvasWidth,
                float canvasHeight);

private:
    template <typename Shader>
    bool drawInto(LayerCanvas *destination, const LayerCanvas *source, Shader &shader);
    template <typename Shader>
    void singlePass(LayerCanvas *target, LayerCanvas *scratch, Shader &shader);
    template <typename Shader>
    Shader &bound(Shader &shader);

    QOpenGLVertexArrayObject *m_vertexArray;
    CanvasView *m_view;
};
