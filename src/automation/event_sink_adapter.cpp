/*
 * Carries typed events to a handler that takes only variants. An event method copies its
 * parameters into local variants, hands them to Fire as an argument list, then runs the
 * by-reference ones through the ReadBack overloads to bring the handler's changes back to the
 * caller. Fire swallows exceptions, so the reading back happens either way and finds the original
 * values in variants the handler did not touch. GetData builds no argument list of its own and
 * goes through GetDataBlock.
 */
#include "automation/event_sink_adapter.h"

namespace kolvane {

namespace {

// A by-reference variable read back after the event. A value that no longer converts to the
// parameter's type leaves the typed variable as it was.
void ReadBack(const Variant& variable, int32_t* value) {
  Variant converted;
  if (Succeeded(ChangeType(variable, VarType::Long, &converted))) *value = converted.longValue();
}
void ReadBack(const Variant& variable, Date* value) {
  Variant converted;
  if (Succeeded(ChangeType(variable, VarType::Date, &converted))) *value = converted.dateValue();
}
// There is no failure check here: whatever ToText returns replaces the old text, whereas the two
// overloads above may keep the old value.
void ReadBack(const Variant& variable, Text* value) { *value = ToText(variable); }

}  // namespace

void DispatchEventSink::Fire(DispId event, std::span<Variant> arguments) {
  // Invoke's error details land in these two locals and are dropped, so the event methods cannot
  // tell a failed handler from one that changed nothing.
  ExceptionInfo ignored;
  uint32_t argumentError = 0;
  try {
    // The pointer is used without a check, so the adapter has to be built with a non-null sink.
    sink_->Invoke(event, InvokeMethod, arguments, nullptr, &ignored, &argumentError);
  } catch (...) {
    // A handler's failure is not the firing method's: it goes on.
  }
}

void DispatchEventSink::Status(const Text& filename, int32_t progress, int32_t& cancel) {
  // This local has to outlive Fire, because the argument list only refers to it. If cancel is 0 on
  // entry and the handler stores 1, the 1 lands here and ReadBack copies it to cancel.
  Variant cancelVariable(cancel);
  Variant arguments[] = {Variant(filename), Variant(progress), Variant::Reference(&cancelVariable)};
  Fire(eventid::Status, arguments);
  ReadBack(cancelVariable, &cancel);
}

void DispatchEventSink::DataIn(const Text& filename, int32_t position,
                               const Text& uncompressedData, int32_t& cancel,
                               int32_t endOfData) {
  Variant cancelVariable(cancel);
  // The list follows the event's parameter order, so cancel comes before endOfData, which goes by
  // value and is not read back.
  Variant arguments[] = {Variant(filename), Variant(position), Variant(uncompressedData),
                         Variant::Reference(&cancelVariable), Variant(endOfData)};
  Fire(eventid::DataIn, arguments);
  ReadBack(cancelVariable, &cancel);
}

void DispatchEventSink::GetData(const Text& filename, Text& dataToCompress,
                                int32_t& endOfFile) {
  DataBlock block;
  // The caller's text seeds the block, so a handler is offered what is already there.
  block.text = dataToCompress;
  GetDataBlock(filename, block, endOfFile);
  // A byte array is not converted to text: the caller of this text-only form gets an empty string
  // instead.
  dataToCompress = block.isBytes ? Text() : block.text;
}

void DispatchEventSink::GetDataBlock(const Text& filename, DataBlock& block,
                                     int32_t& endOfFile) {
  // The block arrives empty (VT_EMPTY) unless a handler before this one stored something.
  Variant dataVariable = block.isBytes         ? Variant::FromBytes(block.bytes)
                         : block.text.empty() ? Variant()
                                               : Variant(block.text);
  Variant endVariable(endOfFile);
  Variant arguments[] = {Variant(filename), Variant::Reference(&dataVariable, false),
                         Variant::Reference(&endVariable)};
  Fire(eventid::GetData, arguments);
  // A byte array is taken as it is; anything else as text.
  block.isBytes = dataVariable.type() == VarType::Bytes;
  if (block.isBytes) {
    block.bytes = dataVariable.bytesValue();
    // Without this, text from an earlier handler would stay in the block beside the new bytes.
    block.text.clear();
  } else {
    ReadBack(dataVariable, &block.text);
  }
  ReadBack(endVariable, &endOfFile);
}

void DispatchEventSink::UnzipPreprocessFile(Text& filename, Date& fileDate,
                                            int32_t& fileAttrib, int32_t& cancel) {
  // Each by-reference parameter has its own variant and is read back on its own: a date that no
  // longer converts leaves fileDate alone, while a new filename still takes effect.
  Variant nameVariable(filename), dateVariable = Variant::FromDate(fileDate),
      attribVariable(fileAttrib), cancelVariable(cancel);
  Variant arguments[] = {Variant::Reference(&nameVariable), Variant::Reference(&dateVariable),
                         Variant::Reference(&attribVariable), Variant::Reference(&cancelVariable)};
  Fire(eventid::UnzipPreprocessFile, arguments);
  ReadBack(nameVariable, &filename);
  ReadBack(dateVariable, &fileDate);
  ReadBack(attribVariable, &fileAttrib);
  ReadBack(cancelVariable, &cancel);
}

void DispatchEventSink::ZipPreprocessFile(Text& filename, Date& fileDate, int32_t& fileAttrib,
                                          Text& fileComment, int32_t& cancel) {
  Variant nameVariable(filename), dateVariable = Variant::FromDate(fileDate),
      attribVariable(fileAttrib), commentVariable(fileComment), cancelVariable(cancel);
  Variant arguments[] = {Variant::Reference(&nameVariable), Variant::Reference(&dateVariable),
                         Variant::Reference(&attribVariable), Variant::Reference(&commentVariable),
                         Variant::Reference(&cancelVariable)};
  Fire(eventid::ZipPreprocessFile, arguments);
  ReadBack(nameVariable, &filename);
  ReadBack(dateVariable, &fileDate);
  ReadBack(attribVariable, &fileAttrib);
  ReadBack(commentVariable, &fileComment);
  ReadBack(cancelVariable, &cancel);
}

void DispatchEventSink::OverallStatus(const Text& currentfile, int32_t progress,
                                      int32_t& cancel) {
  Variant cancelVariable(cancel);
  Variant arguments[] = {Variant(currentfile), Variant(progress), Variant::Reference(&cancelVariable)};
  Fire(eventid::OverallStatus, arguments);
  ReadBack(cancelVariable, &cancel);
}

}  // namespace kolvane
