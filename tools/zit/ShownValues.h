// The values each channel of a colour layout shows once stored and read back: a 5-bit field
// shows 0, 8, ..., 248, ARGB1555's alpha 0 and 255. Worked out from the library's own codec, so
// that rounding to them and storing never disagree.
#pragma once

#include "image/ColorCodec.h"
#include "tools/zit/ColorLevel.h"

#include <cstdint>

class ShownValues {
public:
    ShownValues(int colorBits, int colorKind)
    {
        for (int channel = 0; channel < 4; ++channel) {
            bool shown[256] = {};
            for (int value = 0; value < 256; ++value) {
                const std::uint32_t color = static_cast<std::uint32_t>(value) << ChannelShift(channel);
                shown[Channel(DecodeColorValue(EncodeColorValue(color, colorBits, colorKind), colorBits, colorKind),
                              channel)] = true;
            }
            int count = 0;
            for (int value = 0; value < 256; ++value) {
                count += shown[value] ? 1 : 0;
                nearest[channel][value] = static_cast<std::uint8_t>(NearestShown(shown, value));
            }
            stored[channel] = count > 1;
            exact = exact && (count == 256 || count == 1);
        }
    }

    // The shown value nearest `value` (0 to 255) of a channel (0 red, 1 green, 2 blue, 3 alpha).
    int Nearest(int channel, int value) const { return nearest[channel][value]; }
    // Whether the layout stores the channel at all: an RGB layout reads every alpha as 0.
    bool Stores(int channel) const { return stored[channel]; }
    // Whether every stored channel shows all 256 values, so that nothing is lost in storing.
    bool Exact() const { return exact; }

    std::uint32_t NearestColor(std::uint32_t color) const
    {
        std::uint32_t result = 0;
        for (int channel = 0; channel < 4; ++channel)
            result |= static_cast<std::uint32_t>(Nearest(channel, Channel(color, channel))) << ChannelShift(channel);
        return result;
    }

private:
    // Ties go to the lower value.
    static int NearestShown(const bool (&shown)[256], int value)
    {
        for (int distance = 0; distance < 256; ++distance) {
            if (value - distance >= 0 && shown[value - distance])
                return value - distance;
            if (value + distance < 256 && shown[value + distance])
                return value + distance;
        }
        return 0;
    }

    std::uint8_t nearest[4][256] = {};
    bool stored[4] = {};
    bool exact = true;
};
