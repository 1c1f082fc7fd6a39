/*
 * Checks how pictures get in and out of the pipeline: format and size taken from the header,
 * decoding through the codec module, refusal of unsuitable files, and writing. Inputs come from
 * OpenCV's encoders or are assembled byte by byte, and decoded pixels are compared with what
 * OpenCV reads from the same file. Files that could block a reader or exhaust memory go to a
 * separate probe program, whose exit status, output and peak memory are then examined. The last
 * tests cover a program whose codec module is absent and the write path with its error texts.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "phase3/helpers_synth.h"
#include "phase3/imagecodecs.h"
#include "phase3/imageheader.h"
#include "phase3/imageread.h"

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the probe
// inherits the environment of the test.
extern char** environ;

namespace {

using phase3::ImageFormat;

// A view, not a copy: the string must outlive the span. Passing a temporary such as a substr
// result straight into a call works, because it lives until the end of that full expression.
std::span<const unsigned char> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Most significant byte first, as PNG stores its integers: 0x12345678 is appended as 12 34 56 78.
void appendBig32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((v >> shift) & 0xff);
}

void appendChunk(std::string& png, const char* type, const std::string& data)
{
    // The length counts the data alone, while the checksum covers type and data together. Mixing
    // these up gives a chunk that decoders reject.
    appendBig32(png, std::uint32_t(data.size()));
    const std::string body = type + data;
    png += body;
    appendBig32(png, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// The signature and the header chunk.
std::string pngHead(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType)
{
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    appendBig32(ihdr, width);
    appendBig32(ihdr, height);
    // After depth and colour type come compression, filter method and interlacing, each zero:
    // deflate, the standard filters, no interlacing. That makes the 13 bytes an IHDR must hold.
    ihdr += {char(bitDepth), char(colourType), 0, 0, 0};
    appendChunk(png, "IHDR", ihdr);
    return png;
}

// A PNG assembled chunk by chunk, for what OpenCV does not write: palettes, 1-bit grey, grey
// with alpha, and decompression bombs. `row` fills each scanline (after its filter byte) of
// zeros; `chunks` (type, data) go between IHDR and IDAT.
std::string pngFile(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType,
                    const std::vector<std::pair<const char*, std::string>>& chunks = {},
                    const std::function<void(std::uint32_t, unsigned char*)>& row = {})
{
    // Samples per pixel, indexed by PNG colour type; the zeros at 1 and 5 stand for types PNG does
    // not define.
    const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    // Rounded up to whole bytes. For example 160 one-bit grey pixels, 10 pixels of 8-bit grey with
    // alpha, and 5 of 16-bit grey with alpha all give 20.
    const std::size_t rowBytes = (std::size_t(width) * channels[colourType] * bitDepth + 7) / 8;
    std::string png = pngHead(width, height, bitDepth, colourType);
    for (const auto& [type, data] : chunks)
        appendChunk(png, type, data);

    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    std::string idat;
    // The extra byte in front is the scanline's filter type. It stays 0, meaning no filter,
    // because the row callback receives a pointer just past it.
    std::vector<unsigned char> line(rowBytes + 1);
    unsigned char out[1 << 16];
    for (std::uint32_t y = 0; y < height; ++y) {
        // Cleared for each line, so a callback that sets part of a row does not inherit the rest
        // from the row above.
        std::fill(line.begin(), line.end(), 0);
        if (row)
            row(y, line.data() + 1);
        z.next_in = line.data();
        z.avail_in = uInt(line.size());
        // The stream may be finished on the last line alone; until then deflate is free to hold
        // data back and return little or nothing.
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            status = deflate(&z, flush);
            // A completely filled buffer may mean that more output is waiting, so the loop goes
            // round again. On the last line it also runs until Z_STREAM_END, as otherwise the end
            // of the stream would be missing from IDAT.
            idat.append(reinterpret_cast<const char*>(out), sizeof out - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }
    deflateEnd(&z);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", "");
    return png;
}

// An uncompressed 8-bit grey TIFF in either byte order, its width stored as SHORT or LONG.
std::string greyTiff(bool bigEndian, std::uint16_t width, std::uint16_t height, bool longWidth)
{
    // The explicit length is needed because both signatures contain a zero byte, at which a plain
    // literal would be cut.
    std::string t = bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    // Appends the low bytes of a value in the chosen order: 300 in two bytes is 01 2C big-endian
    // and 2C 01 little-endian.
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            t += char(bigEndian ? (v >> (8 * (bytes - 1 - i))) & 0xff : (v >> (8 * i)) & 0xff);
    };
    // The directory starts at offset 8, directly behind this header.
    put(8, 4);
    struct Entry
    {
        std::uint16_t tag, type;
        std::uint32_t value;
    };
    // Header, entry count, nine entries of 12 bytes and the link to a next directory: the pixels
    // begin at 122. Adding an entry below means changing the 9 here and in the count written
    // before the loop.
    const std::uint32_t pixels = 8 + 2 + 9 * 12 + 4;
    // Entries stand in ascending tag order, as TIFF requires. HeaderSizesEdgeCases patches the
    // width entry at offset 10 and the height entry at offset 22, so these two must stay first.
    const Entry entries[] = {
        {256, std::uint16_t(longWidth ? 4 : 3), width},
        {257, 3, height},
        {258, 3, 8},
        {259, 3, 1},
        {262, 3, 1},
        {273, 4, pixels},
        {277, 3, 1},
        {278, 3, height},
        {279, 4, std::uint32_t(width) * height},
    };
    put(9, 2);
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(1, 4);
        // A SHORT occupies the first two bytes of the four-byte value field, with padding after
        // it. Written as a four-byte number, a big-endian value would sit in the last two bytes
        // and be read as 0.
        if (e.type == 3) {
            put(e.value, 2);
            put(0, 2);
        } else {
            put(e.value, 4);
        }
    }
    put(0, 4);
    // Stepping by 37 makes neighbouring pixels differ, so a shift by one byte or one row shows in
    // the comparison.
    for (std::uint32_t i = 0; i < std::uint32_t(width) * height; ++i)
        t += char((i * 37) & 0xff);
    return t;
}

// An Exif block saying the picture is stored turned by 90 degrees, put right after SOI.
std::string withExifOrientation(const std::string& jpeg, std::uint16_t orientation)
{
    // The length 0x22 is 34: its own 2 bytes, 6 of Exif identifier, 8 of TIFF header, 2 of entry
    // count, one 12-byte entry and 4 for the next directory. The literal stops before the entry's
    // value, and its size is given because it is full of zero bytes.
    std::string app1("\xff\xe1\x00\x22"
                     "Exif\0\0"
                     "II*\0\x08\0\0\0"
                     "\x01\0"
                     "\x12\x01\x03\0\x01\0\0\0",
                     4 + 6 + 8 + 2 + 8);
    // The orientation as a little-endian SHORT, two bytes of padding, then a zero link that ends
    // the directory list.
    app1 += {char(orientation & 0xff), char(orientation >> 8), 0, 0, 0, 0, 0, 0};
    return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

// A picture with structure in every channel, so that a channel swap, a flip or a lost alpha
// shows: x, y and their sum as colours, alpha falling across the page.
cv::Mat testPattern(int type)
{
    cv::Mat pic(45, 70, CV_8UC4);
    // At 70 by 45 no channel wraps: the values peak at 207, 220 and 113, and alpha falls from 255
    // to 48.
    for (int y = 0; y < pic.rows; ++y)
        for (int x = 0; x < pic.cols; ++x)
            pic.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(x * 3), uchar(y * 5), uchar(x + y), uchar(255 - x * 3));
    const int channels = CV_MAT_CN(type);
    cv::Mat out;
    if (channels == 1)
        cv::cvtColor(pic, out, cv::COLOR_BGRA2GRAY);
    else if (channels == 3)
        cv::cvtColor(pic, out, cv::COLOR_BGRA2BGR);
    else
        out = pic;
    // The factor 257 maps 255 to 65535, so the 16-bit pictures use the full range and scale back
    // to the same 8-bit values.
    if (CV_MAT_DEPTH(type) == CV_16U)
        out.convertTo(out, CV_16U, 257.0);
    return out;
}

// A largest difference of 0 means that the pictures agree in each sample. Size and type are
// compared first because cv::norm raises an error on pictures that do not match.
bool samePixels(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

// What the pipeline read before its codecs moved into a module: OpenCV's colour read, with a
// transparent PNG laid on white paper.
cv::Mat referenceRead(const std::filesystem::path& path)
{
    cv::Mat image = cv::imread(path.string(), cv::IMREAD_COLOR);
    if (image.empty() || !phase3::pngHasTransparency(path))
        return image;
    // The colour read has already dropped alpha, so the file is read a second time with its
    // channels as stored. If that yields no alpha channel there is nothing to blend.
    cv::Mat raw = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
    if (raw.channels() != 2 && raw.channels() != 4)
        return image;
    cv::Mat alpha;
    cv::extractChannel(raw, alpha, raw.channels() - 1);
    if (alpha.depth() == CV_16U)
        alpha.convertTo(alpha, CV_8U, 1.0 / 257.0);
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            for (int k = 0; k < 3; ++k) {
                const int a = alpha.at<uchar>(y, x);
                uchar& v = image.at<cv::Vec3b>(y, x)[k];
                // Blends with white in integers, where 127 makes the division round to nearest.
                // Value 100 at alpha 128 gives (12800 + 32385 + 127) / 255 = 177; alpha 0 gives
                // 255, and alpha 255 gives the value back.
                v = uchar((v * a + 255 * (255 - a) + 127) / 255);
            }
    return image;
}

// The defaults double as the answer for a probe that could not be started: no output, status -1
// and no memory.
struct Probe
{
    std::string output;
    int status = -1;  // exit status, -1 when killed
    long peakKiB = 0; // the probe's peak resident memory
};

// Runs the reading probe on `picture` in its own process; one that has not ended after a
// minute (a read that blocks) is killed.
Probe probe(const std::filesystem::path& program, const std::filesystem::path& picture,
            const std::filesystem::path& outputFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The probe's standard output goes to the file, which is truncated on opening because the
    // callers reuse one file for several runs.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string programText = program.string(), pictureText = picture.string();
    // posix_spawn wants non-const pointers, hence the casts. The two strings are named variables
    // so that the pointers stay valid through the call.
    char* argv[] = {const_cast<char*>(programText.c_str()), const_cast<char*>(pictureText.c_str()), nullptr};
    pid_t pid = 0;
    Probe result;
    const int spawned = posix_spawn(&pid, programText.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // wait4 also reports the resource use of this one child. With WNOHANG it returns 0 while the
    // child is running, which lets the loop watch the deadline.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // A blocking wait is fine after SIGKILL. It collects the child and fills in the
            // status, which then shows a signal instead of an exit and becomes -1 below.
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux gives this figure in KiB, matching the field's name and the limit in the hostile file
    // test.
    result.peakKiB = usage.ru_maxrss;
    result.output = synth::readFile(outputFile);
    // Drops one final newline, so that expected texts can be written without it.
    if (!result.output.empty() && result.output.back() == '\n')
        result.output.pop_back();
    return result;
}

// KELVORA_BIN_DIR is a macro that the build has to supply; it must name the folder that holds the
// probe, with the codec module beside it.
const std::filesystem::path kProbe = std::filesystem::path(KELVORA_BIN_DIR) / "phase3_probe_readimage";

} // namespace

// Every page format reaches OpenCV's decoders through the module with the very pixels OpenCV's
// file read gives, in both read modes the pipeline uses, and the header announces the decoded size.
TEST(ImageRead, EveryPageFormatDecodesAsOpenCvReadsIt)
{
    synth::TempDir dir;
    // Three colours of three bytes each, with the size given because the first colour is all
    // zeros.
    const std::string palette("\0\0\0\xff\xff\xff\x80\x40\x20", 9);
    // Writes exactly 20 bytes, so each picture using it must have rows of 20 bytes; a shorter row
    // would be overrun.
    const auto ramp = [](std::uint32_t y, unsigned char* row) {
        for (int i = 0; i < 20; ++i)
            row[i] = static_cast<unsigned char>(i * 13 + y * 7);
    };
    // The remainder keeps the indices within 0 to 2, the three colours of the palette. The tRNS
    // bytes in the case below make these opaque, fully transparent and half transparent.
    const auto paletteRow = [](std::uint32_t y, unsigned char* row) {
        for (int i = 0; i < 20; ++i)
            row[i] = static_cast<unsigned char>((i + y) % 3);
    };
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", testPattern(CV_8UC3), jpeg);
    const std::string plainJpeg(jpeg.begin(), jpeg.end());

    struct Case
    {
        const char* file;
        cv::Mat picture; // written by OpenCV with `params`, unless `bytes` is given
        std::vector<int> params;
        std::string bytes;
        ImageFormat format;
    };
    // A case with bytes of its own is written as given; the others are encoded by OpenCV in the
    // format their extension selects. Together they cover grey, colour, palette and alpha, several
    // of them also at 16 bits, because each takes its own conversion on the way to 8-bit colour.
    const Case cases[] = {
        {"colour.png", testPattern(CV_8UC3), {}, {}, ImageFormat::Png},
        {"grey.png", testPattern(CV_8UC1), {}, {}, ImageFormat::Png},
        {"grey16.png", testPattern(CV_16UC1), {}, {}, ImageFormat::Png},
        {"colour16.png", testPattern(CV_16UC3), {}, {}, ImageFormat::Png},
        {"alpha.png", testPattern(CV_8UC4), {}, {}, ImageFormat::Png},
        {"alpha16.png", testPattern(CV_16UC4), {}, {}, ImageFormat::Png},
        {"palette.png",
         {},
         {},
         pngFile(20, 9, 8, 3, {{"PLTE", palette}, {"tRNS", std::string("\xff\x00\x80", 3)}}, paletteRow),
         ImageFormat::Png},
        {"onebit.png", {}, {}, pngFile(20 * 8, 9, 1, 0, {}, ramp), ImageFormat::Png},
        {"greyalpha.png", {}, {}, pngFile(10, 9, 8, 4, {}, ramp), ImageFormat::Png},
        {"greyalpha16.png", {}, {}, pngFile(5, 9, 16, 4, {}, ramp), ImageFormat::Png},
        {"colour.jpg", testPattern(CV_8UC3), {cv::IMWRITE_JPEG_QUALITY, 80}, {}, ImageFormat::Jpeg},
        {"grey.jpg", testPattern(CV_8UC1), {}, {}, ImageFormat::Jpeg},
        {"progressive.jpg", testPattern(CV_8UC3), {cv::IMWRITE_JPEG_PROGRESSIVE, 1}, {}, ImageFormat::Jpeg},
        {"turned.jpg", {}, {}, withExifOrientation(plainJpeg, 6), ImageFormat::Jpeg},
        {"colour.bmp", testPattern(CV_8UC3), {}, {}, ImageFormat::Bmp},
        {"grey.bmp", testPattern(CV_8UC1), {}, {}, ImageFormat::Bmp},
        {"colour.tif", testPattern(CV_8UC3), {}, {}, ImageFormat::Tiff},
        {"grey16.tif", testPattern(CV_16UC1), {}, {}, ImageFormat::Tiff},
        {"alpha.tif", testPattern(CV_8UC4), {}, {}, ImageFormat::Tiff},
        {"bigendian.tif", {}, {}, greyTiff(true, 11, 7, true), ImageFormat::Tiff},
        {"littleendian.tif", {}, {}, greyTiff(false, 11, 7, false), ImageFormat::Tiff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = dir / c.file;
        if (c.bytes.empty())
            ASSERT_TRUE(cv::imwrite(path.string(), c.picture, c.params));
        else
            synth::writeFile(path, c.bytes);
        const std::string bytes = synth::readFile(path);

        // IMREAD_UNCHANGED ignores the EXIF orientation, so its size is the stored one that the
        // header holds. For turned.jpg that is 70 x 45, while the colour read returns the picture
        // turned, 45 x 70.
        const cv::Mat unchanged = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(unchanged.empty());
        const phase3::ImageHeader header = phase3::readImageHeader(bytesOf(bytes));
        EXPECT_EQ(header.format, c.format);
        EXPECT_EQ(header.width, std::uint64_t(unchanged.cols));
        EXPECT_EQ(header.height, std::uint64_t(unchanged.rows));

        // Both modes matter: the colour read applies orientation and reduces to 8 bits, the
        // unchanged read keeps depth and alpha.
        for (const int flags : {cv::IMREAD_COLOR, cv::IMREAD_UNCHANGED})
            EXPECT_TRUE(samePixels(phase3::decodeImage(bytesOf(bytes), flags), cv::imread(path.string(), flags)))
                << "flags " << flags;
        // Whatever was stored, the pipeline's read must give 8-bit three-channel pixels, with
        // transparent places shown as white paper.
        const cv::Mat read = phase3::readSchematicImage(path);
        EXPECT_EQ(read.type(), CV_8UC3);
        EXPECT_TRUE(samePixels(read, referenceRead(path)));
    }
}

TEST(ImageRead, HeaderSizesEdgeCases)
{
    std::vector<uchar> encoded;
    cv::imencode(".png", testPattern(CV_8UC1), encoded);
    const std::string png(encoded.begin(), encoded.end());
    std::string notIhdrFirst = png;
    // Offset 12 is the type of the first chunk, after the 8-byte signature and the 4-byte length.
    notIhdrFirst.replace(12, 4, "tEXt");
    cv::imencode(".bmp", testPattern(CV_8UC3), encoded);
    const std::string bmp(encoded.begin(), encoded.end());
    std::string topDown = bmp;
    // The height sits 8 bytes into the info header, which itself starts at 14. A negative height
    // marks rows stored from the top, and the reader must report 45, not a huge unsigned number.
    topDown.replace(22, 4, std::string("\xd3\xff\xff\xff", 4)); // height -45
    // The file header is kept and followed by the 12-byte core header, whose width and height are
    // 16-bit fields: 0x1234 and 2.
    std::string coreHeader = bmp.substr(0, 14) + std::string("\x0c\0\0\0\x34\x12\x02\0", 8);
    std::string oddInfoSize = bmp;
    oddInfoSize[14] = 20;
    // SOI, a comment, fill bytes and stray data before the frame, stuffed zeros inside data.
    const std::string jpegHead("\xff\xd8\xff\xfe\x00\x04hi\x12\x34\xff\x00\xff\xff\xff\xc2\x00\x11\x08\x01\x2c\x02\x58",
                               24);
    // A valid 16 x 16 frame header follows the scan header, but a frame must precede its scan, so
    // the size has to stay unknown.
    const std::string scanFirst("\xff\xd8\xff\xda\x00\x04\x00\x00\xff\xc0\x00\x11\x08\x00\x10\x00\x10", 17);
    // A segment length counts its own two bytes, so 1 is impossible. A reader that trusted it
    // would step to a wrong place.
    const std::string shortLength("\xff\xd8\xff\xe0\x00\x01\xff\xc0\x00\x11\x08\x00\x10\x00\x10", 15);
    std::string tiff = greyTiff(false, 300, 200, true);
    std::string countTwo = tiff;
    countTwo[8 + 2 + 4] = 2; // width entry: two values
    std::string repeated = tiff;
    repeated.replace(8 + 2 + 12, 2, std::string("\x00\x01", 2));     // the height entry becomes a second width
    repeated.replace(8 + 2 + 12 + 8, 2, std::string("\x90\x01", 2)); // of 400
    std::string rational = tiff;
    // Turns the type of the width entry into RATIONAL, a kind that cannot be taken as a whole
    // number in place.
    rational[8 + 2 + 2] = 5;

    struct Case
    {
        const char* name;
        std::string bytes;
        ImageFormat format;
        std::uint64_t width, height;
    };
    // The format is told from the leading bytes even when the size cannot be, and an unknown size
    // is 0 x 0. With the width given twice the later value, 400, wins and the height stays 0. The
    // JPEG stores height before width, so 01 2C 02 58 means 600 x 300, and cutting it to 22 bytes
    // removes just the width, yet neither is reported. Cutting the TIFF to 30 bytes ends it inside
    // its directory.
    const Case cases[] = {
        {"nothing", "", ImageFormat::Unknown, 0, 0},
        {"GIF", "GIF89a\x10\0\x10\0", ImageFormat::Unknown, 0, 0},
        {"PNG", png, ImageFormat::Png, 70, 45},
        {"PNG cut inside IHDR", png.substr(0, 20), ImageFormat::Png, 0, 0},
        {"PNG without IHDR first", notIhdrFirst, ImageFormat::Png, 0, 0},
        {"JPEG with fill and stray bytes", jpegHead, ImageFormat::Jpeg, 600, 300},
        {"JPEG scan before frame", scanFirst, ImageFormat::Jpeg, 0, 0},
        {"JPEG segment length below 2", shortLength, ImageFormat::Jpeg, 0, 0},
        {"JPEG cut inside frame header", jpegHead.substr(0, 22), ImageFormat::Jpeg, 0, 0},
        {"BMP", bmp, ImageFormat::Bmp, 70, 45},
        {"BMP stored top-down", topDown, ImageFormat::Bmp, 70, 45},
        {"BMP core header", coreHeader, ImageFormat::Bmp, 0x1234, 2},
        {"BMP odd info header size", oddInfoSize, ImageFormat::Bmp, 0, 0},
        {"TIFF", tiff, ImageFormat::Tiff, 300, 200},
        {"TIFF directory past the end", tiff.substr(0, 30), ImageFormat::Tiff, 0, 0},
        {"TIFF width of two values", countTwo, ImageFormat::Tiff, 0, 0},
        {"TIFF width given twice, no height", repeated, ImageFormat::Tiff, 400, 0},
        {"TIFF width as a fraction", rational, ImageFormat::Tiff, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const phase3::ImageHeader h = phase3::readImageHeader(bytesOf(c.bytes));
        EXPECT_EQ(h.format, c.format);
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
    }
}

// A JPEG cut anywhere before its end marker is refused by name, though libjpeg would decode it
// with grey rows; a whole one reads, whatever follows its end marker and whatever end markers
// its segments carry (an EXIF thumbnail is a JPEG of its own).
TEST(ImageRead, JpegCutShortIsRefused)
{
    cv::Mat sheet(120, 160, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::line(sheet, {10, 60}, {150, 60}, cv::Scalar(0, 0, 0), 3);
    std::vector<unsigned char> encoded;
    ASSERT_TRUE(cv::imencode(".jpg", sheet, encoded, {cv::IMWRITE_JPEG_QUALITY, 90}));
    const std::string baseline(encoded.begin(), encoded.end());
    ASSERT_TRUE(cv::imencode(".jpg", sheet, encoded, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    const std::string progressive(encoded.begin(), encoded.end());
    // FF DA opens the first scan. The cuts below are measured from here, which is why the test
    // stops if it is not found.
    const std::size_t scan = baseline.find("\xff\xda");
    ASSERT_NE(scan, std::string::npos);
    // An APP1 segment right after the start marker holding a whole small JPEG (ending FF D9).
    const std::string thumbnail = std::string("\xff\xd8\xff\xd9", 4);
    std::string app1 = "\xff\xe1";
    app1 += char(0);
    // The segment length is 2 for itself, 6 for the identifier and 4 for the thumbnail, 12 in all;
    // the marker is not counted.
    app1 += char(2 + 6 + thumbnail.size());
    app1 += std::string("Exif\0\0", 6) + thumbnail;
    const std::string withThumbnail = baseline.substr(0, 2) + app1 + baseline.substr(2);

    struct Case
    {
        const char* name;
        std::string bytes;
        bool whole;
    };
    // Removing two bytes takes away exactly the end marker. Removing 40 from the file with a
    // thumbnail leaves the thumbnail's own FF D9 near the front, so a plain search for that pair
    // would wrongly accept it; segments have to be stepped over by their length.
    const Case cases[] = {
        {"baseline", baseline, true},
        {"progressive", progressive, true},
        {"bytes after the end marker", baseline + "trailing data", true},
        {"with a thumbnail", withThumbnail, true},
        {"cut just before the end marker", baseline.substr(0, baseline.size() - 2), false},
        {"cut inside the scan", baseline.substr(0, (scan + baseline.size()) / 2), false},
        {"cut inside a later scan", progressive.substr(0, progressive.size() * 3 / 4), false},
        {"thumbnail kept, picture cut", withThumbnail.substr(0, withThumbnail.size() - 40), false},
        {"cut inside the scan header", baseline.substr(0, scan + 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(phase3::jpegReachesEnd(bytesOf(c.bytes)), c.whole);
        // Each case has one permitted way out: a whole picture decodes to the sheet's size, a cut
        // one throws. The expectations on c.whole fail if a case takes the other path.
        try {
            const cv::Mat image = phase3::decodeSchematicImage(bytesOf(c.bytes), "sheet.jpg");
            EXPECT_TRUE(c.whole);
            EXPECT_EQ(image.size(), sheet.size());
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.whole);
            EXPECT_STREQ(e.what(),
                         "phase3::decodeSchematicImage: sheet.jpg ends before its picture does; the file looks "
                         "truncated");
        }
    }
    // A start marker alone, and data that is not a JPEG, both count as not reaching an end.
    EXPECT_FALSE(phase3::jpegReachesEnd(bytesOf(baseline.substr(0, 2))));
    EXPECT_FALSE(phase3::jpegReachesEnd(bytesOf("GIF89a")));
}

// Each hostile path ends at once with its own message and without taking memory for pixels;
// the probe reads in a process of its own, so a read that blocks is killed and shows.
TEST(ImageRead, HostileFilesAreRefusedBeforeReading)
{
    synth::TempDir dir;
    const auto fifo = dir / "fifo.png";
    // Opening a pipe for reading blocks until a writer appears, and here none does. The kind of
    // file must therefore be found out before it is opened in the ordinary way.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = dir / "folder.png";
    std::filesystem::create_directory(folder);
    const auto huge = dir / "huge.png";
    synth::writeFile(huge, "");
    std::filesystem::resize_file(huge, phase3::kMaxImageFileBytes + 1); // sparse: no disk used
    // 30000 x 30000 one-bit pixels of paper: 110 KB of PNG, 2.7 GB as a colour picture.
    const auto bomb = dir / "bomb.png";
    synth::writeFile(bomb, pngFile(30000, 30000, 1, 0));
    const auto wide = dir / "wide.png";
    // Just the signature and header, with a width of 2147483648. That does not fit a signed 32-bit
    // integer, so the message also shows that sizes are kept wide enough.
    synth::writeFile(wide, pngHead(1u << 31, 1, 8, 0));
    const auto missing = dir / "missing.png";
    const auto garbage = dir / "garbage.png";
    synth::writeFile(garbage, "not a picture");

    // The prefix tells which stage refused: file kind and byte count are checked by the read, the
    // pixel count by the decoding step. A missing file and one of no known format both end in the
    // imread message.
    const std::string read = "phase3::readSchematicImage: ";
    const std::string decode = "phase3::decodeSchematicImage: ";
    struct Case
    {
        std::filesystem::path path;
        std::string output;
    };
    const Case cases[] = {
        {fifo, read + fifo.string() + " is not a regular file"},
        {folder, read + folder.string() + " is not a regular file"},
        {"/dev/zero", read + "/dev/zero is not a regular file"},
        {huge, read + huge.string() + " is 536870913 bytes, more than the limit of 512 MiB"},
        {bomb, decode + bomb.string() + " is 30000 x 30000 pixels, more than the limit of 50 megapixels"},
        {wide, decode + wide.string() + " is 2147483648 x 1 pixels, more than the limit of 50 megapixels"},
        {missing, "cv::imread failed: " + missing.string()},
        {garbage, "cv::imread failed: " + garbage.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const Probe p = probe(kProbe, c.path, dir / "probe.out");
        // Status 1 is the probe's own refusal. A blocked read would end in the kill and give -1.
        EXPECT_EQ(p.status, 1) << "killed when -1";
        EXPECT_EQ(p.output, c.output);
        // The limit is 256 MiB expressed in KiB, far below the 2.7 GB that the decoded bomb would
        // take.
        EXPECT_LT(p.peakKiB, 256 * 1024);
        // The check made before a picture is handed on ends the same way from the file's first
        // bytes; what only decoding shows passes it.
        try {
            phase3::checkSchematicImageSize(c.path);
            // Reached when the size check does not throw, which is right just for the missing and
            // the garbage file. The rfind call from position 0 tests whether the text starts with
            // that prefix.
            EXPECT_EQ(c.output.rfind("cv::imread failed: ", 0), 0u);
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.output);
        }
    }
}

// Without the module beside it a program still starts, and its first read names the path it
// looked at.
TEST(ImageRead, MissingModuleIsNamed)
{
    synth::TempDir dir;
    const auto picture = dir / "page.png";
    ASSERT_TRUE(cv::imwrite(picture.string(), testPattern(CV_8UC3)));
    // First proves that the probe reads this picture where it normally stands, so the failure
    // below can be put down to the missing module. The output is width by height.
    EXPECT_EQ(probe(kProbe, picture, dir / "probe.out").output, "70 x 45");

    const auto alone = dir / "alone";
    std::filesystem::create_directory(alone);
    // Copies the executable alone. The expected message names the new folder, so the module has to
    // be looked for beside the running program and not at a path fixed by the build.
    std::filesystem::copy_file(kProbe, alone / kProbe.filename());
    const Probe p = probe(alone / kProbe.filename(), picture, dir / "probe.out");
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.output,
              "phase3::loadImageCodecs: the image decoding module " +
                  (alone / phase3::imageCodecsModulePath().filename()).string() +
                  " is missing; it belongs beside the executable");
}

// Debug pictures go through the same module as the reads, and through the checked writer.
TEST(ImageRead, WritesThroughTheModule)
{
    synth::TempDir dir;
    const cv::Mat picture = testPattern(CV_8UC3);
    ASSERT_TRUE(phase3::writeImage(dir / "page.png", picture));
    // PNG is lossless, so the file read back must equal the picture exactly.
    EXPECT_TRUE(samePixels(cv::imread((dir / "page.png").string(), cv::IMREAD_UNCHANGED), picture));
    std::string error;
    // The folder does not exist and is not created here, unlike with emitBom. The writer's message
    // arrives through the error pointer, and the call returns false instead of throwing.
    EXPECT_FALSE(phase3::writeImage(dir / "none" / "page.png", picture, {}, &error));
    EXPECT_EQ(error,
              "phase3::writeImage: cannot write " + (dir / "none" / "page.png").string() +
                  ": No such file or directory");
    // The extension chooses the encoder, so an unknown one fails in encoding, and the message
    // speaks of encodeImage instead of a write. The same string is reused, so it must be replaced
    // and not appended to.
    EXPECT_FALSE(phase3::writeImage(dir / "page.unknown", picture, {}, &error));
    EXPECT_EQ(error, "phase3::encodeImage: OpenCV cannot encode the picture as .unknown");
}
