#pragma once
// The one set of text styles every screen uses: Roboto, white, no decoration. Screens take
// a style and change only its size, colour or weight where they need to.
#include <array>
#include <cstdint>
#include <string_view>

struct TextStyleSpec {
    std::string_view name;
    int size;
    int weight;
    double letterSpacing;
};

namespace AppFonts {

inline constexpr std::string_view fontFamily = "Roboto";
// Where Roboto has no glyph (Chinese, Japanese, Korean, Arabic, …) the text is drawn in
// the first of these that is installed: the Linux packages' fonts (setup-deps installs
// them), then the ones every Windows has.
inline constexpr std::string_view fallbackFamilies[] = {
    "Noto Sans CJK SC", "DejaVu Sans",   "Microsoft YaHei UI", "Microsoft YaHei",
    "Yu Gothic UI",     "Malgun Gothic", "Segoe UI",           "Tahoma",
};
inline constexpr std::uint32_t textColor = 0xFFFFFFFF;  // ARGB: white

inline constexpr int fontWeightLight = 200;
inline constexpr int fontWeightRegular = 300;
inline constexpr int fontWeightMedium = 500;
inline constexpr int fontWeightBold = 700;

inline constexpr TextStyleSpec headlineLarge{"headlineLarge", 32, fontWeightBold, 0.4};
inline constexpr TextStyleSpec headlineMedium{"headlineMedium", 22, fontWeightMedium, 1.0};
inline constexpr TextStyleSpec headlineSmall{"headlineSmall", 18, fontWeightMedium, 0.4};
inline constexpr TextStyleSpec titleLarge{"titleLarge", 20, fontWeightMedium, 0.8};
inline constexpr TextStyleSpec titleMedium{"titleMedium", 16, fontWeightMedium, 0.8};
inline constexpr TextStyleSpec titleSmall{"titleSmall", 14, fontWeightMedium, 0.8};
inline constexpr TextStyleSpec bodyLarge{"bodyLarge", 16, fontWeightRegular, 0.8};
inline constexpr TextStyleSpec bodyMedium{"bodyMedium", 14, fontWeightRegular, -0.4};
inline constexpr TextStyleSpec bodySmall{"bodySmall", 12, fontWeightRegular, -0.4};
inline constexpr TextStyleSpec displayLarge{"displayLarge", 16, fontWeightLight, 0.8};
inline constexpr TextStyleSpec displayMedium{"displayMedium", 14, fontWeightLight, -0.4};

// The dark theme's styles, for lookup by name (the QML theme reads them).
inline constexpr std::array<TextStyleSpec, 11> textDarkTheme{
    headlineLarge, headlineMedium, headlineSmall, titleLarge,   titleMedium,   titleSmall,
    bodyLarge,     bodyMedium,     bodySmall,     displayLarge, displayMedium,
};

}  // namespace AppFonts
