#include "toolkit/CodeYenc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "toolkit/CodeModule.h"
#include "toolkit/CodeText.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DROVANA_YENC_X86 1
#endif

namespace Code {

namespace {

constexpr std::string_view kBegin = "=ybegin";
constexpr std::string_view kEnd = "=yend";
constexpr std::string_view kPart = "=ypart";
constexpr size_t kProbeBytes = 7;
// Keywords of an "=yend" line beyond this are not read: no encoder writes that many.
constexpr size_t kEndLineMax = 512;

inline bool Special(unsigned char c) { return c == '=' || c == '\r' || c == '\n'; }

// The data state's work: plain bytes are copied less 42 in bulk, CR and LF dropped and "=x" escapes
// decoded. Stops at the end of the input, at "=y" (a keyword line) and at a "=" that is the last byte;
// in points at that "=". The bulk stores may write past the decoded bytes, never past out + (end - in),
// which the caller's buffer holds.
using DataLoopFn = void (*)(const unsigned char*& in, const unsigned char* end, unsigned char*& out);

// Handles the special byte at in; false when the state machine must take over.
inline bool HandleSpecial(const unsigned char*& in, const unsigned char* end, unsigned char*& out) {
  if (*in != '=') {
    in += (*in == '\r' && in + 1 < end && in[1] == '\n') ? 2 : 1;
    return true;
  }
  if (in + 1 >= end || in[1] == 'y') return false;
  *out++ = static_cast<unsigned char>(in[1] - 106);
  in += 2;
  return true;
}

void DataLoopPortable(const unsigned char*& pin, const unsigned char* end, unsigned char*& pout) {
  const unsigned char* in = pin;
  unsigned char* out = pout;
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  constexpr uint64_t k42 = kOnes * 42;
  auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  for (;;) {
    while (in + 8 <= end) {
      uint64_t v;
      std::memcpy(&v, in, 8);
      if (hasZero(v ^ (kOnes * '=')) | hasZero(v ^ (kOnes * '\r')) | hasZero(v ^ (kOnes * '\n'))) break;
      // Byte-wise v - 42 without borrows between bytes.
      uint64_t d = ((v | kHigh) - k42) ^ ((v ^ ~k42) & kHigh);
      std::memcpy(out, &d, 8);
      in += 8;
      out += 8;
    }
    while (in < end && !Special(*in)) *out++ = static_cast<unsigned char>(*in++ - 42);
    if (in == end || !HandleSpecial(in, end, out)) break;
  }
  pin = in;
  pout = out;
}

#ifdef DROVANA_YENC_X86
__attribute__((target("sse2"))) void DataLoopSse2(const unsigned char*& pin, const unsigned char* end,
                                                  unsigned char*& pout) {
  const unsigned char* in = pin;
  unsigned char* out = pout;
  const __m128i eq = _mm_set1_epi8('='), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  const __m128i k42 = _mm_set1_epi8(42);
  for (;;) {
    while (in + 16 <= end) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      __m128i m =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, eq), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, lf));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_sub_epi8(v, k42));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
      if (mask == 0) {
        in += 16;
        out += 16;
        continue;
      }
      unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
      in += k;
      out += k;
      if (!HandleSpecial(in, end, out)) {
        pin = in;
        pout = out;
        return;
      }
    }
    while (in < end && !Special(*in)) *out++ = static_cast<unsigned char>(*in++ - 42);
    if (in == end || !HandleSpecial(in, end, out)) break;
  }
  pin = in;
  pout = out;
}

__attribute__((target("avx2"))) void DataLoopAvx2(const unsigned char*& pin, const unsigned char* end,
                                                  unsigned char*& pout) {
  const unsigned char* in = pin;
  unsigned char* out = pout;
  const __m256i eq = _mm256_set1_epi8('='), cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  const __m256i k42 = _mm256_set1_epi8(42);
  for (;;) {
    while (in + 32 <= end) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
      __m256i m = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, eq), _mm256_cmpeq_epi8(v, cr)),
                                  _mm256_cmpeq_epi8(v, lf));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_sub_epi8(v, k42));
      unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(m));
      if (mask == 0) {
        in += 32;
        out += 32;
        continue;
      }
      unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
      in += k;
      out += k;
      if (!HandleSpecial(in, end, out)) {
        pin = in;
        pout = out;
        return;
      }
    }
    while (in < end && !Special(*in)) *out++ = static_cast<unsigned char>(*in++ - 42);
    if (in == end || !HandleSpecial(in, end, out)) break;
  }
  pin = in;
  pout = out;
}

// Whole 64-byte blocks without a loop: escapes are subtracted under a mask and the line ends and "="
// squeezed out with a compress. Blocks with "==" chains, a "=" in the last byte or an "=y" go byte by byte.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) void DataLoopAvx512(const unsigned char*& pin,
                                                                                   const unsigned char* end,
                                                                                   unsigned char*& pout) {
  const unsigned char* in = pin;
  unsigned char* out = pout;
  const __m512i eq = _mm512_set1_epi8('='), cr = _mm512_set1_epi8('\r'), lf = _mm512_set1_epi8('\n');
  const __m512i ky = _mm512_set1_epi8('y'), k42 = _mm512_set1_epi8(42), k64 = _mm512_set1_epi8(64);
  for (;;) {
    while (in + 64 <= end) {
      __m512i v = _mm512_loadu_si512(in);
      uint64_t e = _mm512_cmpeq_epi8_mask(v, eq);
      uint64_t nl = _mm512_cmpeq_epi8_mask(v, cr) | _mm512_cmpeq_epi8_mask(v, lf);
      __m512i d = _mm512_sub_epi8(v, k42);
      if ((e | nl) == 0) {
        _mm512_storeu_si512(out, d);
        in += 64;
        out += 64;
        continue;
      }
      uint64_t esc = e << 1;
      if ((e & esc) || (e >> 63) || (esc & _mm512_cmpeq_epi8_mask(v, ky))) break;
      uint64_t keep = ~(e | (nl & ~esc));
      d = _mm512_mask_sub_epi8(d, esc, d, k64);
      // The register form: the store form of compress is slow on some processors.
      _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, d));
      in += 64;
      out += __builtin_popcountll(keep);
    }
    if (in == end) break;
    const unsigned char* stop = in + 64 < end ? in + 64 : end;
    bool handOver = false;
    while (in < stop) {
      if (!Special(*in)) {
        *out++ = static_cast<unsigned char>(*in++ - 42);
      } else if (!HandleSpecial(in, end, out)) {
        handOver = true;
        break;
      }
    }
    if (handOver || in >= end) break;
  }
  pin = in;
  pout = out;
}
#endif

DataLoopFn ChooseDataLoop() {
#ifdef DROVANA_YENC_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi2"))
    return DataLoopAvx512;
  if (__builtin_cpu_supports("avx2")) return DataLoopAvx2;
  return DataLoopSse2;
#else
  return DataLoopPortable;
#endif
}

DataLoopFn kDataLoop = ChooseDataLoop();

bool ParseHex(std::string_view line, std::string_view key, uint32_t& value) {
  // Keys are matched at the start of a word so "crc32=" is not found inside "pcrc32=".
  std::string lower(line);
  LowerAsciiInPlace(lower);
  size_t at = 0;
  for (;;) {
    at = lower.find(key, at);
    if (at == std::string::npos) return false;
    if (at == 0 || lower[at - 1] == ' ' || lower[at - 1] == '\t') break;
    at += key.size();
  }
  size_t i = at + key.size();
  uint32_t v = 0;
  size_t digits = 0;
  for (; i < lower.size() && digits < 8; ++i, ++digits) {
    char c = lower[i];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (d < 0) break;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  if (digits == 0) return false;
  value = v;
  return true;
}

bool HasKey(std::string_view line, std::string_view key) {
  std::string lower(line);
  LowerAsciiInPlace(lower);
  for (size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1))
    if (at == 0 || lower[at - 1] == ' ' || lower[at - 1] == '\t') return true;
  return false;
}

// A decimal keyword value such as size=; false when the key is absent or has no digits.
bool ParseDecimal(std::string_view line, std::string_view key, int64_t& value) {
  std::string lower(line);
  LowerAsciiInPlace(lower);
  for (size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
    if (at != 0 && lower[at - 1] != ' ' && lower[at - 1] != '\t') continue;
    int64_t v = 0;
    size_t i = at + key.size(), digits = 0;
    // Eighteen digits cannot overflow; no file is that large.
    for (; i < lower.size() && digits < 18 && lower[i] >= '0' && lower[i] <= '9'; ++i, ++digits)
      v = v * 10 + (lower[i] - '0');
    if (digits == 0) return false;
    value = v;
    return true;
  }
  return false;
}

}  // namespace

void YencDecoder::StartPart() {
  if (inPart_) EndPart();
  inPart_ = true;
  partChecked_ = false;
  partCrc_ = 0;
  partLen_ = 0;
  beginLine_.clear();
  partLine_ = false;
  ++result_.parts;
  parts_.emplace_back();
}

void YencDecoder::EndPart() {
  if (!inPart_) return;
  if (!partChecked_) ++result_.partsCrcAbsent;
  parts_.back().bytes = static_cast<int64_t>(partLen_);
  partCrcs_.resize(parts_.size());
  partCrcs_.back() = partCrc_;
  fileCrc_ = static_cast<uint32_t>(crc32_combine(fileCrc_, partCrc_, static_cast<z_off_t>(partLen_)));
  inPart_ = false;
}

void YencDecoder::HashOutput(const char* from, const char* to) {
  if (to <= from) return;
  // Decoded bytes outside a part cannot happen; hash them into the current part all the same.
  size_t n = static_cast<size_t>(to - from);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(from);
  while (n > 0) {
    uInt chunk = n > (1u << 30) ? (1u << 30) : static_cast<uInt>(n);
    partCrc_ = static_cast<uint32_t>(crc32(partCrc_, p, chunk));
    partLen_ += chunk;
    p += chunk;
    n -= chunk;
  }
}

void YencDecoder::ParseBeginLine() {
  int64_t size = 0;
  if (result_.fileSize < 0 && ParseDecimal(beginLine_, "size=", size)) result_.fileSize = size;
  beginLine_.clear();
}

void YencDecoder::ParsePartLine() {
  int64_t begin = 0, end = 0;
  if (!parts_.empty() && ParseDecimal(beginLine_, "begin=", begin) && begin >= 1) {
    parts_.back().begin = begin - 1;
    if (ParseDecimal(beginLine_, "end=", end) && end >= begin) parts_.back().end = end;
  }
  beginLine_.clear();
}

void YencDecoder::EndKeywordLine() {
  if (partLine_)
    ParsePartLine();
  else
    ParseBeginLine();
  partLine_ = false;
}

void YencDecoder::ParseEndLine() {
  capturing_ = false;
  if (inPart_) {
    uint32_t value = 0;
    std::optional<bool> match;
    bool ofSet = HasKey(endLine_, "part=");
    if (ParseHex(endLine_, "pcrc32=", value)) match = value == partCrc_;
    if (ParseHex(endLine_, "crc32=", value)) {
      if (ofSet) {
        // A part of a set: crc32 is the whole file's, known only at the end.
        fileCrcExpected_ = true;
        fileCrcWanted_ = value;
        postedCrc_ = value;
      } else {
        if (!match) match = value == partCrc_;
        // A lone part placed nowhere is the whole file.
        if (parts_.size() == 1 && parts_.back().begin < 0) postedCrc_ = value;
      }
    }
    if (match) {
      ++(*match ? result_.partsCrcOk : result_.partsCrcBad);
      parts_.back().crc = *match ? YencCheck::Ok : YencCheck::Bad;
      partChecked_ = true;
    }
    int64_t size = 0;
    if (ParseDecimal(endLine_, "size=", size)) {
      parts_.back().size = size;
      // A part whose own checksum matches is whole as decoded: then only the number it announces is off.
      if (static_cast<uint64_t>(size) != partLen_ && !match.value_or(false)) {
        ++result_.partsSizeBad;
        parts_.back().sizeBad = true;
      }
    }
  }
  endLine_.clear();
  EndPart();
}

void YencDecoder::TextByte(unsigned char c) {
  if (capturing_) {
    if (c == '\r' || c == '\n') {
      ParseEndLine();
    } else if (endLine_.size() < kEndLineMax) {
      endLine_ += static_cast<char>(c);
    }
  }
  bool wasCR = prevCR_;
  prevCR_ = c == '\r';
  if (c == '\r') {
    line_.clear();
  } else if (line_.empty()) {
    if (wasCR) line_ = static_cast<char>(c);
  } else if (line_.size() == kBegin.size()) {
    bool match = EqualsNoCase(line_, kBegin);
    line_.clear();
    if (match) {
      if (capturing_) ParseEndLine();
      StartPart();
      state_ = State::KeywordLine;
    }
  } else {
    if (line_ == "\n") line_.clear();
    line_ += static_cast<char>(c);
  }
}

void YencDecoder::KeywordCollectByte(unsigned char c) {
  if (collect_.size() < 8) collect_ += static_cast<char>(c);
  if (collect_.size() == kEnd.size() && EqualsNoCase(collect_, kEnd)) {
    collect_.clear();
    state_ = State::Text;
    line_.clear();
    prevCR_ = false;
    capturing_ = true;
    endLine_.clear();
    return;
  }
  if (collect_.size() == kPart.size() && EqualsNoCase(collect_, kPart)) {
    // Where this part goes in the file: kept for rebuilding a file with parts missing or damaged.
    collect_.clear();
    beginLine_.clear();
    partLine_ = true;
    state_ = State::KeywordLine;
    return;
  }
  if (collect_.size() == kBegin.size() && EqualsNoCase(collect_, kBegin)) {
    // The next part began without an "=yend": the one before ends unchecked.
    collect_.clear();
    StartPart();
    state_ = State::KeywordLine;
    return;
  }
  if (c == '\r') {
    collect_.clear();
    state_ = State::Data;
  }
}

size_t YencDecoder::Decode(const char* data, size_t n, char* outBuf) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
  const unsigned char* end = in + n;
  unsigned char* out = reinterpret_cast<unsigned char*>(outBuf);
  // Output not yet added to the part's checksum starts here.
  unsigned char* hashed = out;
  auto flushHash = [&] {
    HashOutput(reinterpret_cast<const char*>(hashed), reinterpret_cast<const char*>(out));
    hashed = out;
  };

  while (in < end) {
    switch (state_) {
      case State::Probe: {
        unsigned char c = *in++;
        probe_ += static_cast<char>(c);
        if (c == '\r' || probe_.size() == kProbeBytes) {
          std::string_view seen(probe_);
          if (c == '\r') seen.remove_suffix(1);
          if (EqualsNoCase(seen, kBegin)) {
            StartPart();
            state_ = State::KeywordLine;
          } else {
            state_ = State::Text;
            prevCR_ = c == '\r';
          }
        }
        break;
      }
      case State::Text:
        while (in < end && state_ == State::Text) {
          // With the line buffer empty and no CR before, every byte up to the next CR is dropped.
          if (!capturing_ && line_.empty() && !prevCR_) {
            const void* cr = std::memchr(in, '\r', static_cast<size_t>(end - in));
            if (!cr) {
              in = end;
              break;
            }
            in = static_cast<const unsigned char*>(cr);
          }
          TextByte(*in++);
        }
        break;
      case State::KeywordLine: {
        const void* cr = std::memchr(in, '\r', static_cast<size_t>(end - in));
        const unsigned char* stop = cr ? static_cast<const unsigned char*>(cr) : end;
        size_t keep =
            std::min(static_cast<size_t>(stop - in), kEndLineMax - std::min(kEndLineMax, beginLine_.size()));
        beginLine_.append(reinterpret_cast<const char*>(in), keep);
        in = stop;
        if (cr) {
          ++in;
          EndKeywordLine();
          state_ = State::Data;
        }
        break;
      }
      case State::KeywordCollect:
        // Nothing is written in this state, so all output so far belongs to the part it may close.
        flushHash();
        while (in < end && state_ == State::KeywordCollect) KeywordCollectByte(*in++);
        break;
      case State::Data:
        kDataLoop(in, end, out);
        if (in < end) {
          // At a "=" the fast loop leaves to this machine.
          ++in;
          state_ = State::Escape;
        }
        break;
      case State::Escape: {
        unsigned char c = *in++;
        if (c == 'y') {
          collect_ = "=y";
          state_ = State::KeywordCollect;
        } else {
          *out++ = static_cast<unsigned char>(c - 106);
          state_ = State::Data;
        }
        break;
      }
    }
  }
  flushHash();
  size_t written = static_cast<size_t>(out - reinterpret_cast<unsigned char*>(outBuf));
  result_.bytes += static_cast<int64_t>(written);
  return written;
}

YencResult YencDecoder::Finish() {
  if (capturing_) ParseEndLine();
  if (state_ == State::KeywordLine) EndKeywordLine();
  EndPart();
  if (fileCrcExpected_) {
    result_.fileCrc = fileCrc_ == fileCrcWanted_ ? YencCheck::Ok : YencCheck::Bad;
    fileCrcExpected_ = false;
  }
  return result_;
}

bool UseYencDataLoop(std::string_view name) {
  if (name == "portable") {
    kDataLoop = DataLoopPortable;
    return true;
  }
#ifdef DROVANA_YENC_X86
  if (name == "sse2") {
    kDataLoop = DataLoopSse2;
    return true;
  }
  if (name == "avx2" && __builtin_cpu_supports("avx2")) {
    kDataLoop = DataLoopAvx2;
    return true;
  }
  if (name == "avx512" && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi2")) {
    kDataLoop = DataLoopAvx512;
    return true;
  }
#endif
  if (name == "best") {
    kDataLoop = ChooseDataLoop();
    return true;
  }
  return false;
}

std::string DecodeYenc(std::string_view text, YencResult* result) {
  std::string out(text.size(), '\0');
  YencDecoder decoder;
  out.resize(decoder.Decode(text.data(), text.size(), out.data()));
  YencResult r = decoder.Finish();
  if (result) *result = r;
  return out;
}

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

struct Block {
  std::unique_ptr<char[]> data;
  size_t size = 0;
};

// A queue of blocks handed between two threads; Pop waits, and gives false once closed and empty.
class Pipe {
 public:
  void Push(Block b) {
    {
      std::lock_guard<std::mutex> lock(m_);
      if (closed_) return;
      q_.push_back(std::move(b));
    }
    cv_.notify_one();
  }
  bool Pop(Block& b) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return closed_ || !q_.empty(); });
    if (q_.empty()) return false;
    b = std::move(q_.front());
    q_.pop_front();
    return true;
  }
  void Close() {
    {
      std::lock_guard<std::mutex> lock(m_);
      closed_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Block> q_;
  bool closed_ = false;
};

constexpr int kBlocksInFlight = 3;

// Reading, decoding and writing overlap: a reader and a writer thread do the I/O while this thread
// decodes, so the decode runs at the speed of the disk. Stops early once stop is set.
YencResult DecodePipeline(int inFd, uint64_t length, int outFd, size_t blockSize,
                          const std::atomic<bool>& stop, int& readError, int& writeError) {
  Pipe freeIn, fullIn, freeOut, fullOut;
  for (int i = 0; i < kBlocksInFlight; ++i) {
    freeIn.Push(Block{std::unique_ptr<char[]>(new char[blockSize]), 0});
    freeOut.Push(Block{std::unique_ptr<char[]>(new char[blockSize]), 0});
  }

  std::thread reader([&] {
    uint64_t remaining = length;
    Block b;
    while (remaining > 0 && freeIn.Pop(b)) {
      size_t want = remaining < blockSize ? static_cast<size_t>(remaining) : blockSize;
      ssize_t got;
      do got = ::read(inFd, b.data.get(), want);
      while (got < 0 && errno == EINTR);
      if (got < 0) readError = errno;
      if (got <= 0) break;
      remaining -= static_cast<uint64_t>(got);
      b.size = static_cast<size_t>(got);
      fullIn.Push(std::move(b));
    }
    fullIn.Close();
  });
  std::thread writer([&] {
    Block b;
    while (fullOut.Pop(b)) {
      const char* p = b.data.get();
      size_t left = b.size;
      // After a failure the blocks are only handed back, so the decoder never waits for a buffer.
      while (left > 0 && writeError == 0) {
        ssize_t put = ::write(outFd, p, left);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
          writeError = errno;
          break;
        }
        p += put;
        left -= static_cast<size_t>(put);
      }
      freeOut.Push(std::move(b));
    }
  });
  // Also when something throws: the helpers stop before the stack goes.
  struct Joiner {
    Pipe* pipes[4];
    std::thread* threads[2];
    ~Joiner() {
      for (Pipe* p : pipes) p->Close();
      for (std::thread* t : threads)
        if (t->joinable()) t->join();
    }
  } joiner{{&freeIn, &fullIn, &freeOut, &fullOut}, {&reader, &writer}};

  YencDecoder decoder;
  Block inBlock, outBlock;
  while (!stop && fullIn.Pop(inBlock)) {
    if (!freeOut.Pop(outBlock)) break;
    outBlock.size = decoder.Decode(inBlock.data.get(), inBlock.size, outBlock.data.get());
    freeIn.Push(std::move(inBlock));
    fullOut.Push(std::move(outBlock));
  }
  fullOut.Close();
  writer.join();
  freeIn.Close();
  reader.join();
  return decoder.Finish();
}

}  // namespace

YencResult DecodeYencFile(const std::filesystem::path& input, const std::filesystem::path& output,
                          size_t blockSize) {
  if (blockSize == 0) blockSize = kYencFileBlock;
  Fd in;
  in.fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) ThrowErrno(errno, "open " + input.string());
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) ThrowErrno(errno, "stat " + input.string());
  // Bytes the file gains while it is decoded are not read.
  const uint64_t length = static_cast<uint64_t>(st.st_size);
  ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  // O_EXCL refuses any existing file and any symlink, dangling or not. The decoded file is the user's:
  // the umask says who else reads it.
  Fd out;
  out.fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out.fd < 0) ThrowErrno(errno, "create " + output.string());
  // A file this call made and could not finish is not left behind as if it were a result.
  struct RemoveUnlessKept {
    const std::filesystem::path& path;
    bool keep = false;
    ~RemoveUnlessKept() {
      if (!keep) ::unlink(path.c_str());
    }
  } created{output};

  std::atomic<bool> stop{false};
  YencResult result;
  int readError = 0, writeError = 0;
  auto work = [&] { result = DecodePipeline(in.fd, length, out.fd, blockSize, stop, readError, writeError); };
  if (Hooks().RunOffThread)
    Hooks().RunOffThread(work, [&] { stop = true; });
  else
    work();
  if (stop) ThrowErrno(ECANCELED, "decode " + input.string());
  if (readError) ThrowErrno(readError, "read " + input.string());
  if (writeError) ThrowErrno(writeError, "write " + output.string());
  int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) ThrowErrno(errno, "close " + output.string());
  created.keep = true;
  return result;
}

std::optional<YencBegin> ReadYencBegin(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t lf = text.find('\n', at);
    const std::string_view line = text.substr(at, lf == std::string_view::npos ? text.size() - at : lf - at);
    if (line.size() >= kBegin.size() && EqualsNoCase(line.substr(0, kBegin.size()), kBegin) &&
        (line.size() == kBegin.size() || line[kBegin.size()] == ' ' || line[kBegin.size()] == '\t' ||
         line[kBegin.size()] == '\r')) {
      std::string_view keywords = line.substr(kBegin.size());
      while (!keywords.empty() &&
             (keywords.back() == '\r' || keywords.back() == ' ' || keywords.back() == '\t'))
        keywords.remove_suffix(1);
      YencBegin out;
      // The name is the line's last keyword and may hold anything, "size=" included: keywords are read
      // only before it.
      std::string lower(keywords);
      LowerAsciiInPlace(lower);
      size_t name = std::string::npos;
      for (size_t k = lower.find("name="); k != std::string::npos; k = lower.find("name=", k + 1))
        if (lower[k - 1] == ' ' || lower[k - 1] == '\t') {
          name = k;
          break;
        }
      const std::string_view before = keywords.substr(0, name);
      if (name != std::string::npos) {
        std::string_view n = keywords.substr(name + 5);
        while (!n.empty() && (n.front() == ' ' || n.front() == '\t')) n.remove_prefix(1);
        out.name = std::string(n);
      }
      int64_t value = 0;
      if (ParseDecimal(before, "size=", value)) out.size = value;
      if (ParseDecimal(before, "total=", value)) out.total = value;
      return out;
    }
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return std::nullopt;
}

}  // namespace Code
