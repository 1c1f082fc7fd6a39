/*
 * Records a stop request before signalling it, so that slots already find requested() true.
 */
#include "fetch/fetchcancel.h"

void FetchCancel::request()
{
    if (m_requested)
        return;
    m_requested = true;
    emit stopRequested();
}
