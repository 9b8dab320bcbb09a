/*
 * Builds each blob reader's context from the entry pointer and the two fixed reserved values.
 */
#include "quenzil/archive/blob/blob_read.h"

ISAXBlobRead::~ISAXBlobRead() = default;

MSAXBlobRead::MSAXBlobRead(MSAXBlobFileInfo* fileInfo)
    : context(new MSAXBlobReadContext{fileInfo, kBlobReadContextReserved1, kBlobReadContextReserved2}) {}

MSAXBlobRead::~MSAXBlobRead() = default;

MSAXBlobReadContext* MSAXBlobRead::GetContext() { return context.get(); }
