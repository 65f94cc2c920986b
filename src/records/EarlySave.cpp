#include "EarlySave.h"

#include "savefile/ByteOrder.h"
#include "savefile/GameLimits.h"
#include "savefile/MessageSink.h"
#include "savefile/TagSearch.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

namespace marrow {

namespace {

// The tags the scan acts on. Most bytes of a file start none of them; the scan steps
// over those with the finder and dispatches only where a tag stands.
constexpr std::array<std::uint32_t, 15> kScannedTags = {
    tag::BIC_, tag::GAME, tag::CNSL, tag::TUTR, tag::FAXX, tag::HIST, tag::RPLS, tag::LEAD,
    tag::WRLD, tag::TILE, tag::UNIT, tag::CLNY, tag::CONT, tag::PALV, tag::CITY};
constexpr TagFinder kScannedTagFinder{kScannedTags};

// Walks the image and remembers what the scan could not keep.
class Scan {
public:
    explicit Scan(Image image) noexcept : image_(image) {}

    [[nodiscard]] bool hasTagAt(std::size_t cursor) const noexcept { return cursor + 4 <= image_.size(); }
    [[nodiscard]] std::uint32_t wordAt(std::size_t cursor) const noexcept
    {
        return le::load32(image_.data() + cursor);
    }

    // A byte that no record took.
    void stepOver(std::size_t& cursor) noexcept
    {
        ++cursor;
        ++droppedBytes;
    }
    // Steps over every byte from the cursor on that starts no tag the scan acts on.
    void skipUntilPossibleTag(std::size_t& cursor) noexcept
    {
        if (cursor >= image_.size())
            return;
        const std::size_t at = kScannedTagFinder.find(image_, cursor);
        droppedBytes += at - cursor;
        cursor = at;
    }
    void discard(std::size_t& cursor) noexcept
    {
        ++discardedRecords;
        stepOver(cursor);
    }
    void take(std::size_t& cursor, std::int32_t result) noexcept
    {
        cursor += static_cast<std::size_t>(result);
        lastTakenEnd = cursor;
    }
    // The loose words before the first PALV were stepped over; those from `from` on are
    // kept after all.
    void recoverLooseBytes(std::size_t from, std::size_t to) noexcept
    {
        if (to > from)
            droppedBytes -= std::min<std::uint64_t>(droppedBytes, to - from);
    }

    std::uint64_t droppedBytes = 0;
    std::uint64_t discardedRecords = 0;
    std::size_t lastTakenEnd = 10;

private:
    Image image_;
};

// Before the full list of cities grows: room for as many as the rest of the image holds
// sections of the size of the one at the cursor, so that the list is sized once instead
// of doubling (each doubling faults fresh pages in and copies the cities over). Room
// never used costs address space, not memory. A refused reservation leaves the
// ordinary growth to emplace_back.
template <typename Record>
void makeRoomInFullList(std::vector<Record>& list, Image image, std::size_t cursor) noexcept
{
    if (list.size() < list.capacity() || cursor + 8 > image.size())
        return;
    const std::size_t remaining = image.size() - cursor;
    const std::uint32_t length = le::load32(image.data() + cursor + 4);
    if (length > remaining - 8)
        return;
    const std::size_t fitting = remaining / (8 + std::size_t{length});
    if (fitting <= 2 * list.size() || fitting > list.max_size())
        return;
    try {
        list.reserve(fitting);
    } catch (const std::bad_alloc&) {
    }
}

// Loads a listed record at the cursor: kept and taken on success, discarded otherwise.
// With run, the sections of the same kind that follow it load too, as the scan would
// load them one by one: a map's sections come in runs of hundreds of thousands.
template <typename Record>
void loadListed(SectionList<Record>& list, const KeptImage& image, Scan& scan, std::size_t& cursor,
                MessageSink& sink, bool run = true)
{
    do {
        Record record;
        const std::int32_t result = record.Load(image, cursor, sink);
        if (result <= 0) {
            scan.discard(cursor);
            return;
        }
        list.push_back(record);
        scan.take(cursor, result);
    } while (run && scan.hasTagAt(cursor) && scan.wordAt(cursor) == Record::Tag);
}

// A single member loads every copy into a fresh record and takes it only when it loads,
// so that a refused later copy leaves the good one in place; the refused copy is
// counted as discarded. No section is shorter than 8 bytes, so a result of 1 or less is
// a refusal, after which the scan moves on by one byte. A member met again replaces what
// it held, so the bytes its earlier copy took are lost.
template <typename Record, typename Load>
bool loadMember(Record& member, Scan& scan, std::size_t& cursor, std::int32_t& takenBefore, Load load)
{
    Record fresh;
    const std::int32_t result = load(fresh);
    if (result <= 1) {
        scan.discard(cursor);
        return false;
    }
    member = std::move(fresh);
    scan.droppedBytes += static_cast<std::uint64_t>(std::max(takenBefore, 0));
    takenBefore = result;
    scan.take(cursor, result);
    return true;
}

} // namespace

namespace {

// Player numbers in owner fields move with the exchange; other owners stay.
std::int32_t exchangedOwner(std::int32_t owner, std::int32_t pa, std::int32_t pb)
{
    if (owner == pa)
        return pb;
    if (owner == pb)
        return pa;
    return owner;
}

} // namespace

EarlySave::EarlySave() = default;
EarlySave::~EarlySave() = default;

LoadLoss EarlySave::Read(Image image, MessageSink& sink, const InstallFolderFinder& finder,
                         const std::vector<std::uint8_t>* givenRules)
{
    const KeptImage kept{image};
    LeadSlots.clear();
    LeadSlots.resize(static_cast<std::size_t>(LeadSlotCount));
    PalvPrefixWords.assign(kPalvPrefixWordCount, 0);
    std::copy_n(image.begin(), FileHeader.size(), FileHeader.begin());
    FormatVersion = FileHeader[6];

    Scan scan(image);
    std::size_t cursor = 10;
    std::size_t nextLeadSlot = 0;
    bool firstPalv = true;
    bool ended = false;
    // An empty finder stands for the default lookup of the game's folder.

    bool rulesInUse = false;  // a GAME or LEAD record was read with the current rules counts
    // Bytes taken by each single member so far.
    std::int32_t bicTaken = 0, gameTaken = 0, cnslTaken = 0, tutrTaken = 0, faxxTaken = 0, histTaken = 0,
                 rplsTaken = 0;
    // Records mostly follow each other: the finder is asked only after a byte that
    // starts no tag.
    while (!ended) {
        if (!scan.hasTagAt(cursor))
            break;
        switch (scan.wordAt(cursor)) {
        case tag::BIC_: {
            if (rulesInUse) {
                // GAME or LEAD records were read with the rules in effect. A later rules
                // section that would size them otherwise cannot be kept with them: the
                // saved file would read them back wrongly. Equal counts change nothing.
                CBIC_ later;
                const std::int32_t result = later.Load(image, cursor, sink, finder, givenRules);
                if (result > 1 && sameRulesCounts(later)) {
                    (void)loadMember(Bic, scan, cursor, bicTaken, [&](CBIC_& fresh) {
                        fresh = std::move(later);
                        return result;
                    });
                } else if (result > 1) {
                    scan.take(cursor, result);
                    scan.droppedBytes += static_cast<std::uint64_t>(result);
                } else {
                    scan.discard(cursor);
                }
                break;
            }
            if (loadMember(Bic, scan, cursor, bicTaken,
                           [&](CBIC_& fresh) { return fresh.Load(image, cursor, sink, finder, givenRules); })) {
                TechCount = Bic.GetTechCount();
                BldgCount = Bic.GetBldgCount();
                PrtoCount = Bic.GetPrtoCount();
                GoodCount = Bic.GetGoodCount();
                RuleWord = Bic.GetRuleWord();
                GoodWords.assign(static_cast<std::size_t>(std::max(GoodCount, 0)), 0);
            }
            break;
        }
        case tag::GAME:
            if (loadMember(Game, scan, cursor, gameTaken, [&](CGAME& fresh) {
                    return fresh.Load(image, cursor, TechCount, BldgCount, PrtoCount, sink);
                })) {
                ContCount = Game.GetContCount();
                rulesInUse = true;
            }
            break;
        case tag::CNSL:
            (void)loadMember(Cnsl, scan, cursor, cnslTaken, [&](CCNSL& fresh) { return fresh.Load(kept, cursor, sink); });
            break;
        case tag::TUTR:
            (void)loadMember(Tutr, scan, cursor, tutrTaken, [&](CTUTR& fresh) { return fresh.Load(kept, cursor, sink); });
            break;
        case tag::FAXX:
            (void)loadMember(Faxx, scan, cursor, faxxTaken, [&](CFAXX& fresh) { return fresh.Load(kept, cursor, sink); });
            break;
        case tag::HIST:
            (void)loadMember(Hist, scan, cursor, histTaken, [&](CHIST& fresh) { return fresh.Load(kept, cursor, sink); });
            break;
        case tag::RPLS:
            if (loadMember(Rpls, scan, cursor, rplsTaken, [&](CRPLS& fresh) { return fresh.Load(image, cursor, sink); })) {
                // Each entry that failed took one byte, which is not written back.
                const auto failed = static_cast<std::uint64_t>(Rpls.discardedEntries());
                scan.discardedRecords += failed;
                scan.droppedBytes += failed;
            }
            // Nothing after the replay section is examined.
            ended = true;
            break;
        case tag::LEAD: {
            auto lead = std::make_unique<CLEAD>();
            const std::int32_t result = nextLeadSlot < LeadSlots.size()
                ? lead->Load(kept, cursor, FormatVersion, LeadSlotCount, BldgCount, PrtoCount, RuleWord, GoodCount, sink)
                : 0;
            if (result > 0) {
                LeadSlots[nextLeadSlot++] = std::move(lead);
                rulesInUse = true;
                scan.take(cursor, result);
            } else {
                if (nextLeadSlot >= LeadSlots.size())
                    sink.report("LEAD load error");
                scan.discard(cursor);
            }
            break;
        }
        case tag::WRLD:
            loadListed(WrldList, kept, scan, cursor, sink);
            break;
        case tag::TILE:
            loadListed(TileList, kept, scan, cursor, sink);
            break;
        case tag::UNIT:
            loadListed(UnitList, kept, scan, cursor, sink);
            break;
        case tag::CLNY:
            loadListed(ClnyList, kept, scan, cursor, sink);
            break;
        case tag::CONT: {
            const std::size_t before = ContList.size();
            // One at a time: the good words may follow any of them.
            loadListed(ContList, kept, scan, cursor, sink, false);
            const bool loaded = ContList.size() > before;
            if (loaded && ContCount > 0 && ContList.size() == static_cast<std::size_t>(ContCount) && GoodCount > 0) {
                ByteReader reader(image, cursor);
                std::vector<std::uint32_t> words;
                reader.words32(words, static_cast<std::size_t>(GoodCount));
                if (reader.ok()) {
                    GoodWords = std::move(words);
                    scan.take(cursor, static_cast<std::int32_t>(4 * static_cast<std::size_t>(GoodCount)));
                }
            }
            break;
        }
        case tag::PALV:
            // The loose words stand right before the first PALV frame met, whether or not
            // that section loads, so a damaged one does not let them be taken from the
            // body of another section further on.
            if (firstPalv) {
                firstPalv = false;
                const std::size_t keptFrom = readPalvPrefix(image, cursor, scan.lastTakenEnd);
                scan.recoverLooseBytes(keptFrom, cursor);
            }
            loadListed(PalvList, kept, scan, cursor, sink);
            break;
        case tag::CITY: {
            makeRoomInFullList(CityList, image, cursor);
            CCITYGROUP& city = CityList.emplace_back();
            const std::int32_t result = city.Load(kept, cursor, sink);
            if (result > 0) {
                // A damaged block costs the city that block only; the scan goes on after
                // the whole run and never looks inside it again.
                scan.discardedRecords += static_cast<std::uint64_t>(city.failedParts());
                scan.droppedBytes += city.lostBytes();
                scan.take(cursor, result);
            } else {
                CityList.pop_back();
                scan.discard(cursor);
            }
            break;
        }
        default:
            scan.stepOver(cursor);
            scan.skipUntilPossibleTag(cursor);
            break;
        }
    }
    // The loose words are written right before the first PALV; without one, the next
    // open would not find them there. An empty PALV stands in for a damaged first one.
    if (!firstPalv && PalvList.empty())
        PalvList.emplace_back();
    // Good words taken under a CONT count that a later GAME section changed have no
    // place any more where a reader would find them: they are lost with the damage.
    if (!GoodWordsPlaced() && std::any_of(GoodWords.begin(), GoodWords.end(), [](std::uint32_t w) { return w != 0; })) {
        scan.droppedBytes += 4 * GoodWords.size();
        std::fill(GoodWords.begin(), GoodWords.end(), 0);
    }
    // What the scan never examined: the last bytes, or everything after the replay section.
    if (cursor < image.size())
        scan.droppedBytes += image.size() - cursor;

    return {scan.droppedBytes, scan.discardedRecords};
}

bool EarlySave::sameRulesCounts(const CBIC_& rules) const
{
    return rules.GetTechCount() == TechCount && rules.GetBldgCount() == BldgCount && rules.GetPrtoCount() == PrtoCount
        && rules.GetGoodCount() == GoodCount && rules.GetRuleWord() == RuleWord;
}

std::size_t EarlySave::readPalvPrefix(Image image, std::size_t cursor, std::size_t takenEnd)
{
    // 66 words end right before the first PALV: 64 prefix words, StartYear, RetirementYear.
    // A word that would lie before the image's start, or in bytes that a record already
    // holds (before takenEnd), reads as zero: the writer puts those bytes back with their
    // record, and taking them here too would write them twice.
    std::size_t keptFrom = cursor;
    const auto wordBefore = [&](std::size_t distance) -> std::uint32_t {
        if (cursor < distance || cursor - distance < takenEnd)
            return 0;
        keptFrom = std::min(keptFrom, cursor - distance);
        return le::load32(image.data() + cursor - distance);
    };
    for (std::size_t i = 0; i < kPalvPrefixWordCount; ++i)
        PalvPrefixWords[i] = wordBefore(264 - 4 * i);
    StartYear = static_cast<std::int32_t>(wordBefore(8));
    RetirementYear = static_cast<std::int32_t>(wordBefore(4));
    return keptFrom;
}

const CLEAD* EarlySave::LeadInSlot(std::int32_t slot) const noexcept
{
    if (slot < 0 || static_cast<std::size_t>(slot) >= LeadSlots.size())
        return nullptr;
    return LeadSlots[static_cast<std::size_t>(slot)].get();
}

CLEAD* EarlySave::LeadInSlot(std::int32_t slot) noexcept
{
    return const_cast<CLEAD*>(std::as_const(*this).LeadInSlot(slot));
}

int EarlySave::LeadCount() const
{
    return static_cast<int>(std::count_if(LeadSlots.begin(), LeadSlots.end(), [](const auto& slot) { return slot != nullptr; }));
}

std::int32_t EarlySave::humanSlot() const noexcept
{
    int live = 0;
    for (std::size_t slot = 0; slot < LeadSlots.size(); ++slot)
        if (LeadSlots[slot] && LeadSlots[slot]->IsLive() && ++live == 2)
            return static_cast<std::int32_t>(slot);
    return -1;
}

bool EarlySave::ExchangePlayerSlots(int a, int b)
{
    CLEAD* const foundA = LeadInSlot(a);
    CLEAD* const foundB = LeadInSlot(b);
    if (foundA == nullptr || foundB == nullptr)
        return false;
    if (a == b)
        return true;

    CLEAD& recordA = *foundA;
    CLEAD& recordB = *foundB;
    const std::int32_t pa = recordA.GetPlayerNumber();
    const std::int32_t pb = recordB.GetPlayerNumber();

    // The two records: player numbers by value, per-slot lists by slot index, per-player
    // entries by player number.
    recordA.SetPlayerNumber(pb);
    recordB.SetPlayerNumber(pa);
    recordA.SwapPlayerLists(a, b);
    recordB.SwapPlayerLists(b, a);
    recordA.SwapPlayerEntries(pa, pb);
    recordB.SwapPlayerEntries(pb, pa);

    // Owner fields hold player numbers; tile masks have a bit per slot.
    const auto exchangeOwner = [pa, pb](auto& record) {
        const std::int32_t owner = record.GetOwner();
        if (owner == pa || owner == pb)
            record.SetOwner(exchangedOwner(owner, pa, pb));
    };
    for (auto& unit : UnitList)
        exchangeOwner(unit);
    for (auto& city : CityList) {
        const std::int32_t owner = city.GetOwner();
        if (owner == pa)
            city.SetOwner(pa, pb);
        else if (owner == pb)
            city.SetOwner(pb, pa);
    }
    for (auto& colony : ClnyList)
        exchangeOwner(colony);
    for (auto& tile : TileList) {
        if (tile.Length() == CTILE::kOwnerLength)
            exchangeOwner(tile);
        else
            tile.ExchangeSlotBits(a, b);
    }
    Game.ExchangeTechOwnerBits(a, b, TechCount);

    std::swap(LeadSlots[static_cast<std::size_t>(a)], LeadSlots[static_cast<std::size_t>(b)]);
    return true;
}

std::vector<CivSlot> EarlySave::civilisations() const
{
    std::vector<CivSlot> civs;
    const std::size_t slots = std::min(LeadSlots.size(), static_cast<std::size_t>(kLeadSlotCount));
    bool firstLive = true;
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const CLEAD* record = LeadSlots[slot].get();
        if (record == nullptr)
            continue;
        CivSlot civ;
        civ.Slot = static_cast<std::int32_t>(slot);
        civ.PlayerNumber = record->GetPlayerNumber();
        civ.RaceIndex = record->GetRaceIndex();
        civ.Name = Bic.Rules.GetRaceName(civ.RaceIndex);
        civ.Gold = record->GetTreasury();
        civ.Live = record->IsLive();
        // The first live slot is not listed in the form.
        civ.Listed = civ.Live && !firstLive;
        firstLive = firstLive && !civ.Live;
        civs.push_back(std::move(civ));
    }
    return civs;
}

std::int32_t EarlySave::yearOfTurn(std::int32_t turn) const
{
    return TurnToYear(StartYear, turn);
}

std::int32_t EarlySave::turnOfYear(std::int32_t year) const
{
    return YearToTurn(StartYear, year);
}

TurnRange EarlySave::retirementTurnRange() const noexcept
{
    return {kEarlyRetirementTurnMinimum, kEarlyRetirementTurnMaximum};
}

std::optional<ContentChange> EarlySave::setRetirementTurn(std::int32_t turn, bool always)
{
    const TurnRange range = retirementTurnRange();
    if (turn < range.minimum || turn > range.maximum)
        return std::nullopt;
    // The early generation keeps a year: the turn's, which need not be the year held.
    const std::int32_t before = RetirementYear;
    const std::int32_t after = yearOfTurn(turn);
    if (before == after && !always)
        return std::nullopt;
    RetirementYear = after;
    return ContentChange{[this, before] { RetirementYear = before; }, [this, after] { RetirementYear = after; }};
}

std::optional<ContentChange> EarlySave::setVictoryCondition(std::uint32_t bit, bool on)
{
    const bool held = (Game.GetVictoryFlags() & bit) != 0;
    if (held == on)
        return std::nullopt;
    // Only this condition's bit: the others may change in between.
    const auto set = [this, bit](bool value) { Game.SetVictoryFlags((Game.GetVictoryFlags() & ~bit) | (value ? bit : 0u)); };
    set(on);
    return ContentChange{[set, held] { set(held); }, [set, on] { set(on); }};
}

std::optional<ContentChange> EarlySave::setSeed(std::uint32_t seed)
{
    const std::uint32_t held = Game.GetRandomSeed();
    if (held == seed)
        return std::nullopt;
    Game.SetRandomSeed(seed);
    return ContentChange{[this, held] { Game.SetRandomSeed(held); }, [this, seed] { Game.SetRandomSeed(seed); }};
}

std::optional<ContentChange> EarlySave::setMulti(bool on)
{
    const bool held = Game.IsMulti();
    if (held == on)
        return std::nullopt;
    Game.SetMulti(on);
    return ContentChange{[this, held] { Game.SetMulti(held); }, [this, on] { Game.SetMulti(on); }};
}

std::int32_t EarlySave::treasury(std::int32_t slot) const
{
    const CLEAD* record = LeadInSlot(slot);
    return record != nullptr ? record->GetTreasury() : 0;
}

std::optional<ContentChange> EarlySave::setTreasury(std::int32_t slot, std::int32_t gold)
{
    CLEAD* record = LeadInSlot(slot);
    if (record == nullptr)
        return std::nullopt;
    const std::int32_t before = record->GetTreasury();
    if (before == gold)
        return std::nullopt;
    record->SetTreasury(gold);
    // The treasury rule puts the old sum back exactly: only the second word moves.
    return ContentChange{[this, slot, before] { LeadInSlot(slot)->SetTreasury(before); },
                         [this, slot, gold] { LeadInSlot(slot)->SetTreasury(gold); }};
}

std::optional<ContentChange> EarlySave::exchangePlayerSlots(std::int32_t a, std::int32_t b)
{
    const CLEAD* recordA = LeadInSlot(a);
    const CLEAD* recordB = LeadInSlot(b);
    if (recordA == nullptr || recordB == nullptr || a == b)
        return std::nullopt;
    // A city's exchange moves the building entries of its old owner only; exchanging back
    // would also move those that named the other civilisation, so they are put back as
    // they were. Every other field the exchange touches swaps back by itself.
    struct EntryPlayer {
        std::size_t city;
        std::int32_t entry;
        std::int32_t player;
    };
    std::vector<EntryPlayer> entries;
    const std::int32_t pa = recordA->GetPlayerNumber();
    const std::int32_t pb = recordB->GetPlayerNumber();
    for (std::size_t city = 0; city < CityList.size(); ++city) {
        const CBINF& binf = CityList[city].Binf;
        for (std::int32_t entry = 0; entry < binf.GetEntryCount(); ++entry) {
            const std::int32_t player = binf.GetEntryPlayer(entry);
            if (player == pa || player == pb)
                entries.push_back({city, entry, player});
        }
    }
    if (!ExchangePlayerSlots(a, b))
        return std::nullopt;
    return ContentChange{[this, a, b, entries = std::move(entries)] {
                             (void)ExchangePlayerSlots(a, b);
                             for (const EntryPlayer& held : entries) {
                                 CBINF& binf = CityList[held.city].Binf;
                                 if (binf.GetEntryPlayer(held.entry) != held.player)
                                     binf.SetEntryPlayer(held.entry, held.player);
                             }
                         },
                         [this, a, b] { (void)ExchangePlayerSlots(a, b); }};
}

const std::vector<std::string>* EarlySave::raceNames() const noexcept
{
    return Bic.Rules.RaceNames.empty() ? nullptr : &Bic.Rules.RaceNames;
}

NameEncoding EarlySave::guessedRaceNameEncoding() const noexcept
{
    return detectNameEncoding(Bic.Rules.RaceNames);
}

} // namespace marrow
