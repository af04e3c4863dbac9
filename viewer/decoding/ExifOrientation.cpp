/*
 * Lets libexif parse the payload into a temporary object and takes one tag from IFD 0, answering 1
 * wherever a step fails.
 */
#include "decoding/ExifOrientation.h"

#include <libexif/exif-data.h>

#include <memory>

namespace {
struct ExifDataDeleter {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
}  // namespace

int exifOrientation(const uint8_t* payload, size_t size) {
    if (!payload || size == 0 || size > 0xFFFF) return 1;
    const std::unique_ptr<ExifData, ExifDataDeleter> data(exif_data_new());
    if (!data) return 1;
    // Read as it stands: no tags added or fixed up.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), payload, static_cast<unsigned int>(size));
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || !entry->data || entry->size < 2) {
        return 1;
    }
    // The block's own byte order decides the value: bytes 00 06 are 6 in Motorola order but 0x0600
    // in Intel order, which is out of range and gives 1.
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return value >= 1 && value <= 8 ? value : 1;
}
