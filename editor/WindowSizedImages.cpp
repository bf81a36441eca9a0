#include "editor/WindowSizedImages.h"

#include "editor/AreaAverage.h"

#include <cmath>

void WindowSizedImages::makeFor (const juce::Image* originals, int count, float windowScale)
{
    scale = windowScale;
    copies.clear();

    if (windowScale >= 0.5f)
        return;

    const float copyScale = getCopyScale();

    for (int i = 0; i < count; ++i)
    {
        const auto& image = originals[i];
        copies.push_back (areaAverage (image, copyScale, {},
                                       (int) std::ceil ((float) image.getWidth() * copyScale),
                                       (int) std::ceil ((float) image.getHeight() * copyScale)));
    }
}

const juce::Image* WindowSizedImages::forScale (float contextScale) const
{
    if (copies.empty() || std::abs (contextScale - scale) >= 1.0e-4f)
        return nullptr;

    return copies.data();
}
