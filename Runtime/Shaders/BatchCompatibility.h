#pragma once
// Batch compatibility analysis: a shader whose programs read every per-object value from one
// "KelvoPerDraw" constant buffer and every material value from one "KelvoPerMaterial" buffer
// can be drawn in batches that upload those buffers as blocks. Run once after a shader's
// runtime form is built, it walks every sub-program of every pass of every sub-shader and
// records, per sub-shader, whether it follows the convention (BatchCompatibilityStatus),
// per sub-program where its built-in textures and buffers are bound (SubProgramBatchRecord),
// and for the shader the per-material buffer layout and the material texture table
// (ShaderBatchRecord). Main thread.

#include <cstdint>

class Shader;

enum BatchCompatibilityStatus : int32_t
{
    kBatchCompatible = 0,
    kBatchAnalysisIncomplete = 1, // analysis started; the per-draw summary failed or a table overflowed
    kBatchPerDrawUnaligned = 4,
    kBatchPerDrawPastBufferEnd = 5,
    kBatchPerDrawPlacesDiffer = 6,
    kBatchPerDrawSizesDiffer = 7,
    kBatchBuiltinOutsidePerDraw = 8,
    kBatchMaterialOutsidePerMaterial = 9,
    kBatchMaterialLoose = 10,
    kBatchBuiltinTexturesAcrossStages = 11,
    kBatchPerDrawUnsupportedType = 12,
    kBatchPerMaterialUnsupportedType = 13,
    kBatchPerMaterialSizesDiffer = 14,
};

// Analyses the shader's own runtime form; a shader without one is left untouched.
void AnalyzeBatchCompatibility(Shader& shader);
