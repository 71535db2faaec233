// Controller register writes and the power-on state of the bank controller.
#include "board/bank_mapper.h"

namespace mw {

// Window 7 of both CPUs starts at 0x7FE000, the top 8 KiB, so a 6809's reset vector at 0xFFFE is
// read from 0x7FFFFE. The pages are worked out from the banks and so follow them; the hold matches
// hold_register 0.
void BankMapper::reset() {
    banks[0] = {0x300000, 0x300000, 0, 0, 0, 0, 0, 0x7FE000};
    banks[1] = {0x300000, 0, 0, 0, 0, 0, 0, 0x7FE000};
    hold_register = 0;
    refresh_pages();
    if (hold_line) {
        hold_line(true);
    }
}

void BankMapper::refresh_pages() {
    for (int cpu = 0; cpu < 2; ++cpu) {
        for (int window = 0; window < 8; ++window) {
            refresh_window(cpu, window);
        }
    }
}

void BankMapper::refresh_window(int cpu, int window) {
    DirectPages* p = pages[std::size_t(cpu)];
    if (p == nullptr) {
        return;
    }
    constexpr int kPagesPerWindow = 0x2000 >> DirectPages::kShift;
    for (int k = 0; k < kPagesPerWindow; ++k) {
        const std::size_t page = std::size_t(window * kPagesPerWindow + k);
        const std::uint32_t physical =
            (banks[std::size_t(cpu)][std::size_t(window)] | (std::uint32_t(k) << DirectPages::kShift)) & (MemoryMap::kSize - 1);
        p->read[page] = memory ? memory->read_page(physical) : nullptr;
        // Writes at 0xE000 and above are controller registers.
        p->write[page] = memory && window != 7 ? memory->write_page(physical) : nullptr;
    }
}

void BankMapper::control_write(CpuId cpu, std::uint16_t address, std::uint8_t value) {
    const bool main = cpu == CpuId::Main;
    if (address < 0xF000) {
        // Bits 9-11 pick the window and bit 0 the half of the bank value: 0xE400 sets the high
        // part of window 2, 0xE401 its low part. Writing 3 and then 0x10 gives 0x620000.
        const int window = (address >> 9) & 7;
        std::uint32_t& bank = banks[static_cast<int>(cpu)][static_cast<std::size_t>(window)];
        if (address & 1) {
            bank = make_bank(bank_high(bank), value);
        } else {
            std::uint32_t high = value & 3u;
            // The main CPU's windows 0, 6 and 7 can never point at the bottom
            // of the physical space: a zero high part is forced up.
            if (main && high == 0) {
                if (window == 0) {
                    high = 1;
                } else if (window == 6 || window == 7) {
                    high = 3;
                }
            }
            bank = make_bank(high, bank_low(bank));
        }
        // The direct pages still point to where the old bank value led, so they must follow before
        // the CPU's next access.
        refresh_window(static_cast<int>(cpu), window);
        return;
    }
    if (address < 0xF200) {
        if (main) {
            hold_register = value & 1;
            if (hold_line) {
                // The line is active low: 0 in bit 0 holds the other processors, 1 lets them run.
                hold_line((value & 1) == 0);
            }
        }
        return;
    }
    if (address < 0xF600) {
        return;
    }
    if (address < 0xF800) {
        if (irq_ack) {
            irq_ack(cpu, false);
        }
        return;
    }
    if (address < 0xFA00) {
        if (firq_ack) {
            firq_ack(cpu, false);
        }
        return;
    }
    if (address < 0xFC00) {
        if (main && sub_firq) {
            sub_firq();
        }
        return;
    }
    if (address < 0xFE00) {
        if (main) {
            // The main CPU picks the sub CPU's window 7, which holds its reset vector, so this
            // belongs before the hold is released. The high part is fixed at 3: 0xFF gives
            // 0x7FE000, the value after a reset.
            banks[1][7] = 0x600000u | (std::uint32_t(value) << 13);
            refresh_window(1, 7);
        }
        return;
    }
}

} // namespace mw
