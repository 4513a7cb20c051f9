// A data source joins a data set to the components that follow its current
// row: a detail query linked to it takes its parameter values from the
// master's fields and runs again when the master moves.
#pragma once

#include <vector>

namespace db {

class TDataSource;
class TTabulaBaseDataSet;

// The side of a link that follows a data source.
class TDataLink {
public:
    virtual ~TDataLink() = default;
    // The data set on whose behalf the link follows (nullptr: none).
    virtual const TTabulaBaseDataSet* LinkOwner() const = 0;
    // The source's data set closed (or the source lost its data set).
    virtual void MasterClosed() = 0;
    // The source's data set opened or moved to another row.
    virtual void MasterRecordChanged() = 0;
    // The source goes away; the link must forget it.
    virtual void SourceGone() = 0;
};

class TDataSource {
public:
    TDataSource() = default;
    // The data set and the links forget the source.
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TTabulaBaseDataSet* DataSet() const { return dataSet_; }
    // Refused with "Circular data links are not allowed" when the data set
    // follows, through any chain of sources, a link of this source.
    void SetDataSet(TTabulaBaseDataSet* dataSet);

    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);

    // From the data set.
    void DataSetClosed();
    void DataSetRecordChanged();
    void DataSetGone();

private:
    std::vector<TDataLink*> Links() const { return links_; }

    TTabulaBaseDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
};

// True when following from dataSet through the sources of the data sets
// (each one's master source) reaches target; dataSet itself counts.
bool FollowsInChain(const TTabulaBaseDataSet* dataSet, const TTabulaBaseDataSet* target);

}  // namespace db
