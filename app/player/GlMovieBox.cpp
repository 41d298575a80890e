// SPDX-License-Identifier: GPL-2.0-or-later
// The GPU path of the movie box.
#include "app/player/GlMovieBox.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QPainter>

#include "app/player/IdlePicture.h"
#include "app/player/MovieBox.h"

namespace brivane::app {

namespace {

// Passes position through as clip coordinates and hands coord on as texCoord. Both programs share
// it; the convert stage works from gl_FragCoord and ignores texCoord.
const char* const kQuadVertex = R"(
attribute vec2 position;
attribute vec2 coord;
varying vec2 texCoord;
void main() {
  texCoord = coord;
  gl_Position = vec4(position, 0.0, 1.0);
}
)";

// The engine's conversion, sample for sample: chroma upsampled vertically
// (3:1 between rows, or within each field 7:1 and 5:3 for interlaced
// pictures), then horizontally (co-sited, rounded means, the last eight
// samples of a row doubled), then BT.601 studio range in 13-bit fixed point.
// Every value is a whole number below 2^24, so float arithmetic is exact.
const char* const kConvertFragment = R"(
uniform sampler2D planeY;
uniform sampler2D planeCb;
uniform sampler2D planeCr;
uniform vec2 lumaSize;
uniform vec2 chromaSize;
uniform float progressive;

float sampleAt(sampler2D plane, vec2 size, float x, float y) {
  return floor(texture2D(plane, (vec2(x, y) + 0.5) / size).r * 255.0 + 0.5);
}

float chromaRow(sampler2D plane, float x, float r) {
  return sampleAt(plane, chromaSize, x, clamp(r, 0.0, chromaSize.y - 1.0));
}

float vertical(sampler2D plane, float x, float row) {
  float rows = chromaSize.y;
  if (progressive > 0.5 || rows < 2.0) {
    float k = floor(row / 2.0);
    float c = chromaRow(plane, x, k);
    if (mod(row, 2.0) < 0.5) {
      if (k < 0.5) return c;
      return floor((3.0 * c + chromaRow(plane, x, k - 1.0) + 2.0) / 4.0);
    }
    if (k > rows - 1.5) return c;
    return floor((3.0 * c + chromaRow(plane, x, k + 1.0) + 2.0) / 4.0);
  }
  float pairs = floor(rows / 2.0);
  float p = floor(row / 4.0);
  if (p > pairs - 0.5) return chromaRow(plane, x, rows - 1.0);
  float q = row - 4.0 * p;
  bool first = p < 0.5;
  bool last = p > pairs - 1.5;
  float t = chromaRow(plane, x, 2.0 * p);
  if (q < 0.5) return first ? t : floor((7.0 * t + chromaRow(plane, x, 2.0 * p - 2.0) + 4.0) / 8.0);
  if (q < 1.5) {
    float before = first ? t : chromaRow(plane, x, 2.0 * p - 1.0);
    return floor((5.0 * chromaRow(plane, x, 2.0 * p + 1.0) + 3.0 * before + 4.0) / 8.0);
  }
  if (q < 2.5) return last ? t : floor((5.0 * t + 3.0 * chromaRow(plane, x, 2.0 * p + 2.0) + 4.0) / 8.0);
  float after = last ? t : chromaRow(plane, x, 2.0 * p + 3.0);
  return floor((7.0 * chromaRow(plane, x, 2.0 * p + 1.0) + after + 4.0) / 8.0);
}

float chroma(sampler2D plane, float x, float y) {
  float i = floor(x / 2.0);
  float interpolated = max(chromaSize.x - 8.0, 0.0);
  float c = vertical(plane, i, y);
  if (mod(x, 2.0) < 0.5 || i > interpolated - 0.5) return c;
  return floor((c + vertical(plane, i + 1.0, y) + 1.0) / 2.0);
}

void main() {
  float x = floor(gl_FragCoord.x);
  float y = floor(gl_FragCoord.y);
  float luma = sampleAt(planeY, lumaSize, x, y) - 16.0;
  float u = chroma(planeCb, x, y) - 128.0;
  float v = chroma(planeCr, x, y) - 128.0;
  float base = 9539.0 * luma + 4096.0;
  vec3 rgb = vec3(floor((base + 13075.0 * v) / 8192.0),
                  floor((base - 3209.0 * u - 6660.0 * v) / 8192.0),
                  floor((base + 16525.0 * u) / 8192.0));
  gl_FragColor = vec4(clamp(rgb, 0.0, 255.0) / 255.0, 1.0);
}
)";

// Samples at the interpolated coordinate; the caller sets nearest or linear filtering on the bound
// texture.
const char* const kBlitFragment = R"(
uniform sampler2D picture;
varying vec2 texCoord;
void main() { gl_FragColor = texture2D(picture, texCoord); }
)";

}  // namespace

GlMovieBox::GlMovieBox(std::shared_ptr<PictureSlot> slot, QWidget* parent)
    : QOpenGLWidget(parent), m_slot(std::move(slot)) {
  // The slot points back at this widget; the destructor clears the pointer so it never refers to a
  // destroyed box.
  m_slot->widget = this;
}

GlMovieBox::~GlMovieBox() {
  m_slot->widget = nullptr;
  // Texture, framebuffer and program deletion need this widget's context current.
  makeCurrent();
  release();
  doneCurrent();
}

void GlMovieBox::release() {
  // The three plane textures are generated together, so a nonzero first name means all three
  // exist.
  if (m_planes[0]) glDeleteTextures(3, m_planes);
  // Zeroing every name makes a second release a no-op, which lets initializeGL call it when the
  // context is created again.
  m_planes[0] = m_planes[1] = m_planes[2] = 0;
  if (m_idleTexture) glDeleteTextures(1, &m_idleTexture);
  m_idleTexture = 0;
  m_idleSize = QSize();
  m_rgb.reset();
  m_convert.reset();
  m_blit.reset();
}

void GlMovieBox::initializeGL() {
  initializeOpenGLFunctions();
  release();
  // Returns null on a compile or link failure. The attribute locations are bound before link so
  // they match the 0 and 1 that drawQuad uses.
  auto build = [](const char* fragment) {
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, kQuadVertex) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment))
      return std::unique_ptr<QOpenGLShaderProgram>();
    program->bindAttributeLocation("position", 0);
    program->bindAttributeLocation("coord", 1);
    if (!program->link()) return std::unique_ptr<QOpenGLShaderProgram>();
    return program;
  };
  m_convert = build(kConvertFragment);
  m_blit = build(kBlitFragment);
  // With either program missing, paintGL only clears the box to black.
  m_ready = m_convert && m_blit;
  glGenTextures(3, m_planes);
  for (unsigned texture : m_planes) {
    glBindTexture(GL_TEXTURE_2D, texture);
    // Nearest filtering and edge clamping let the convert shader read exact stored samples at
    // texel centres; linear filtering would blend neighbours and break its whole-number
    // arithmetic.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // All ones cannot match the slot's serial on the first paint, so the next picture is uploaded
  // even if the serial has not changed since the context was lost.
  m_serial = ~uint64_t{0};
}

void GlMovieBox::upload(const FrameBuffer& picture) {
  const PlaneDescription p = picture.planes();
  const uint8_t* data[3] = {p.y, p.cb, p.cr};
  const int widths[3] = {p.width, p.chromaWidth, p.chromaWidth};
  const int heights[3] = {p.height, p.chromaHeight, p.chromaHeight};
  // Alignment 1 because plane rows are tightly packed; an odd width such as 45 would otherwise be
  // read as if padded to 48.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < 3; ++i) {
    glBindTexture(GL_TEXTURE_2D, m_planes[i]);
    // One byte a sample; luminance reads back as .r in every GL version.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, widths[i], heights[i], 0, GL_LUMINANCE,
                 GL_UNSIGNED_BYTE, data[i]);
  }
  // The RGB target is rebuilt only when the picture size changes.
  if (!m_rgb || m_rgb->width() != p.width || m_rgb->height() != p.height)
    m_rgb = std::make_unique<QOpenGLFramebufferObject>(p.width, p.height);
  m_width = p.width;
  m_height = p.height;
  m_progressive = isProgressive(picture.structure);
}

namespace {
void drawQuad(QOpenGLShaderProgram& program) {
  static const float kPositions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  // Texture row 0 is the picture's first row: the quad's top edge.
  static const float kCoords[] = {0, 1, 1, 1, 0, 0, 1, 0};
  program.enableAttributeArray(0);
  program.enableAttributeArray(1);
  program.setAttributeArray(0, GL_FLOAT, kPositions, 2);
  program.setAttributeArray(1, GL_FLOAT, kCoords, 2);
  // Called through the current context's functions, since this free function has no GL functions
  // object of its own.
  QOpenGLContext::currentContext()->functions()->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  program.disableAttributeArray(0);
  program.disableAttributeArray(1);
}
}  // namespace

void GlMovieBox::convert() {
  m_rgb->bind();
  // The viewport matches the picture, so the floored gl_FragCoord in the convert shader is exactly
  // the pixel's column and row.
  glViewport(0, 0, m_width, m_height);
  m_convert->bind();
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(i));
    glBindTexture(GL_TEXTURE_2D, m_planes[i]);
  }
  m_convert->setUniformValue("planeY", 0);
  m_convert->setUniformValue("planeCb", 1);
  m_convert->setUniformValue("planeCr", 2);
  m_convert->setUniformValue("lumaSize", QVector2D(m_width, m_height));
  // For 4:2:0, a 720x576 picture gives 360x288 chroma planes.
  m_convert->setUniformValue("chromaSize", QVector2D(m_width / 2, m_height / 2));
  m_convert->setUniformValue("progressive", m_progressive ? 1.0f : 0.0f);
  drawQuad(*m_convert);
  m_convert->release();
  // Unit 0 is restored for the blit and for the idle picture.
  glActiveTexture(GL_TEXTURE0);
  m_rgb->release();
}

void GlMovieBox::paintGL() {
  if (m_ready) {
    // Never wait for the video thread here: while it hands a picture over,
    // the last one is drawn again, and the hand-over asks for another paint.
    std::unique_lock<std::mutex> lock(m_slot->lock, std::try_to_lock);
    // Only a new serial causes an upload; otherwise the textures from the last picture are
    // converted again.
    if (lock.owns_lock() && m_slot->serial != m_serial) {
      m_serial = m_slot->serial;
      m_aspect = m_slot->aspect;
      // Only 4:2:0 pictures reach the GPU path; any other format counts as no picture and shows
      // the idle picture.
      m_hasPicture = m_slot->hasPicture && m_slot->picture.format() == kFormat420;
      if (m_hasPicture) upload(m_slot->picture);
    }
  }
  if (m_ready && m_hasPicture) convert();
  // The box: black around the picture.
  const qreal ratio = devicePixelRatioF();
  // The sizes are in device pixels, so the viewport covers the whole box on high-DPI screens.
  const int boxWidth = static_cast<int>(width() * ratio),
            boxHeight = static_cast<int>(height() * ratio);
  QOpenGLFramebufferObject::bindDefault();
  // QOpenGLWidget draws into its own framebuffer, not the context's default one, so that
  // framebuffer must be bound explicitly after bindDefault.
  glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  glViewport(0, 0, boxWidth, boxHeight);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  m_idleShown = !m_hasPicture;
  if (m_idleShown) {
    drawIdlePicture(boxWidth, boxHeight);
    return;
  }
  if (!m_ready) return;
  const QRect r = fitPicture(QSize(boxWidth, boxHeight), m_width, m_height, m_aspect);
  // fitPicture measures from the top, while GL viewports start at the bottom. For a box of 800x600
  // and r = (0, 75, 800, 450), the viewport y is 600 - 75 - 450 = 75.
  glViewport(r.x(), boxHeight - r.y() - r.height(), r.width(), r.height());
  m_blit->bind();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, m_rgb->texture());
  const bool sameSize = r.width() == m_width && r.height() == m_height;
  // At 1:1 nearest filtering keeps pixels exact; any scaling uses linear filtering.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sameSize ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sameSize ? GL_NEAREST : GL_LINEAR);
  m_blit->setUniformValue("picture", 0);
  drawQuad(*m_blit);
  m_blit->release();
}

// Drawn by the raster painter into an image and shown as a texture with the
// blit program: a QPainter on the widget itself showed nothing under Mesa's
// software renderer.
void GlMovieBox::drawIdlePicture(int boxWidth, int boxHeight) {
  if (!m_ready || boxWidth <= 0 || boxHeight <= 0) return;
  // The idle image is painted and uploaded again only when the box size changes or no texture
  // exists yet.
  if (m_idleSize != QSize(boxWidth, boxHeight) || m_idleTexture == 0) {
    QImage image(boxWidth, boxHeight, QImage::Format_RGBA8888);
    // The image holds device pixels, but with the ratio set the painter works in
    // device-independent units, matching the rect given below.
    image.setDevicePixelRatio(devicePixelRatioF());
    {
      // The painter's scope ends before the upload, so painting is finished when constBits is
      // read.
      QPainter painter(&image);
      paintIdlePicture(painter, QRect(QPoint(0, 0), image.deviceIndependentSize().toSize()),
                       m_idleIcon);
    }
    if (m_idleTexture == 0) glGenTextures(1, &m_idleTexture);
    glBindTexture(GL_TEXTURE_2D, m_idleTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // RGBA8888 rows are whole multiples of four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // QImage row 0 is the top row, and drawQuad puts texture row 0 at the top edge, so the image
    // needs no flip.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, boxWidth, boxHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.constBits());
    m_idleSize = QSize(boxWidth, boxHeight);
  }
  glViewport(0, 0, boxWidth, boxHeight);
  m_blit->bind();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, m_idleTexture);
  m_blit->setUniformValue("picture", 0);
  drawQuad(*m_blit);
  m_blit->release();
}

void GlMovieBox::mouseReleaseEvent(QMouseEvent*) {
  // A release ends full screen only; in a window it does nothing.
  if (isFullScreen()) setMovieBoxFullScreen(this, false);
}

}  // namespace brivane::app
