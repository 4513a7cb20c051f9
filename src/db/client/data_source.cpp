/*
 * Keeps the two-way tie between a data source, its data set and the links that follow it. The data
 * set is told when the source attaches and detaches, and each link is told when the master closes,
 * moves or goes away. Setting a data set first walks the master chain, so that loops are refused
 * before any state changes.
 */
#include "db/client/data_source.h"

#include <algorithm>

#include "db/client/client_messages.h"
#include "db/client/tabula_dataset.h"
#include "db/engine/engine_error.h"

namespace db {

bool FollowsInChain(const TTabulaBaseDataSet* dataSet, const TTabulaBaseDataSet* target) {
    // Chains are refused before they close, so this ends; the bound is a guard.
    for (int step = 0; dataSet && step < 10000; ++step) {
        if (dataSet == target) return true;
        const TDataSource* master = dataSet->MasterSource();
        dataSet = master ? master->DataSet() : nullptr;
    }
    return false;
}

TDataSource::~TDataSource() {
    if (dataSet_) dataSet_->DetachSource(this);
    for (TDataLink* link : Links()) link->SourceGone();
}

void TDataSource::SetDataSet(TTabulaBaseDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    // Example: if a link belongs to set A and A sits somewhere up the master chain of the new data
    // set B, then B would follow itself, so this throws while the old data set is still attached.
    for (TDataLink* link : links_)
        if (dataSet && FollowsInChain(dataSet, link->LinkOwner())) throw EDatabaseError(messages::kCircularDataLink);
    if (dataSet_) dataSet_->DetachSource(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AttachSource(this);
    if (dataSet_ && dataSet_->Active())
        DataSetRecordChanged();
    else
        DataSetClosed();
}

void TDataSource::AddLink(TDataLink* link) {
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) { links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end()); }

// The links are copied first: a link may leave while it is told.
void TDataSource::DataSetClosed() {
    for (TDataLink* link : Links()) link->MasterClosed();
}

void TDataSource::DataSetRecordChanged() {
    for (TDataLink* link : Links()) link->MasterRecordChanged();
}

void TDataSource::DataSetGone() {
    dataSet_ = nullptr;
    DataSetClosed();
}

}  // namespace db
