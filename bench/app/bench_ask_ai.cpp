// A 20 000-character answer streamed in deltas of 8 characters into the Ask-AI transcript: each
// delta goes into the streaming paragraphs model and the one paragraph it changed is laid out at
// the drawer's width, as the view does; against laying out the whole text so far on each delta.
// Reported per delta: the mean and the slowest (a frame is 16.7 ms). Once the answer is complete
// it is parsed once into the Markdown view's blocks.
#include <benchmark/benchmark.h>

#include "bench/app/bench_application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QTextLayout>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ai/ask_ai_streaming_text.h"
#include "app/ui/markdown_renderer.h"
#include "core/text/text.h"

namespace ls {
namespace {

using bench::application;

// Paragraphs of about 300 characters, mixed Chinese and Latin, 20 000 characters in all.
std::vector<std::string> answerDeltas() {
  const std::string sentence = "这是一段关于阅读与思考的回答，包含 Markdown **重点** 和数字 2026。";
  std::string answer;
  std::size_t paragraph = 0;
  while (text::graphemeCount(answer) < 20000) {
    answer += sentence;
    if (++paragraph % 8 == 0) answer += "\n\n";
  }
  std::vector<std::string> deltas;
  std::size_t at = 0;
  while (at < answer.size()) {
    const std::string piece = text::graphemePrefix(std::string_view(answer).substr(at), 8);
    deltas.push_back(piece);
    at += piece.size();
  }
  return deltas;
}

double layoutHeight(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  double height = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(500);
    height += line.height();
  }
  layout.endLayout();
  return height;
}

void streamAnswer(benchmark::State& state, bool wholeText) {
  application();
  const auto deltas = answerDeltas();
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(19);
  // The font is loaded once, when the window first draws text, not on a delta.
  benchmark::DoNotOptimize(layoutHeight(QString::fromStdString(deltas.front()), font));
  double slowest = 0;
  double total = 0;
  std::size_t count = 0;
  for (auto _ : state) {
    AskAiStreamingText model;
    std::string accumulated;
    for (const auto& delta : deltas) {
      accumulated += delta;
      QElapsedTimer timer;
      timer.start();
      model.setText(accumulated);
      const QString laidOut = wholeText ? QString::fromStdString(accumulated)
                                        : model.data(model.index(model.rowCount() - 1), AskAiStreamingText::TextRole).toString();
      benchmark::DoNotOptimize(layoutHeight(laidOut, font));
      const double ms = double(timer.nsecsElapsed()) / 1e6;
      slowest = std::max(slowest, ms);
      total += ms;
      ++count;
    }
  }
  state.counters["deltas"] = double(deltas.size());
  state.counters["mean_delta_ms"] = total / double(count);
  state.counters["max_delta_ms"] = slowest;
}

void BM_AskAiStreamingAppendsParagraphs(benchmark::State& state) { streamAnswer(state, false); }
void BM_AskAiStreamingRelaysWholeText(benchmark::State& state) { streamAnswer(state, true); }

void BM_AskAiCompletedAnswerMarkdownBlocks(benchmark::State& state) {
  application();
  std::string answer;
  for (const auto& delta : answerDeltas()) answer += delta;
  for (auto _ : state) benchmark::DoNotOptimize(markdownViewBlocks(answer));
}

BENCHMARK(BM_AskAiCompletedAnswerMarkdownBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AskAiStreamingAppendsParagraphs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AskAiStreamingRelaysWholeText)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace ls
