* Mirewick demo set: the MCU's program.
*
* The MCU runs from its internal ROM at $F000-$FFFF ("vlx07-07b2.mcu"). In
* a loop of LOOP_CYCLES cycles it copies the player bytes (at $1400-$1401),
* the DIP switches ($1000, $1002: one nibble each) and the system byte (port
* 1, coin 1 in bit 4) into shared RAM for the main CPU, counts the coins
* (the press edge of bit 4), and on every coin plays a chime from its voice
* window through DAC channel 0 (the left output), one sample per pass: the
* loop's length is the sample period. The chime is a run of unsigned 8-bit
* samples (0x80 silence) ended by a zero byte, at the start of the voice
* bank CHIME_BANK selects; the set builder synthesises it there at
* CHIME_RATE samples per second. The vblank IRQ only counts frames.
*
* Shared RAM byte 0 is never written: the board keeps the MCU's first 0xA6
* there for the original game, and its patches fill bytes $0B, $26-$28 and
* $2A. The mailbox is $40-$46.

CHIME_BANK equ $F4        ; voice window at voice data offset 4 * 32 KiB

PORT1     equ $01         ; port 1 pins: the system byte
P2DDR     equ $02
PORT2     equ $03         ; port 2 drives the DAC gain register
DIPLO     equ $1000
DIPHI     equ $1002
INPUT0    equ $1400
INPUT1    equ $1401
VOICEW    equ $4000       ; voice window, 32 KiB
MB_P1     equ $C040       ; shared RAM mailbox
MB_P2     equ $C041
MB_DIPLO  equ $C042
MB_DIPHI  equ $C043
MB_SYS    equ $C044
MB_COINS  equ $C045
MB_TICK   equ $C046
DAC0      equ $D000
DAC1      equ $D400
VBANK     equ $D800
IRQACK    equ $F000

* On-chip RAM.
prevsys   equ $80         ; system byte of the last pass
coins     equ $81
frames    equ $82
ptr       equ $84         ; next chime sample, 0 when silent

* Pass length. A pass that plays a sample costs PASS_CYCLES plus 6 for every
* turn of the delay loop (DECB 2, BNE 4 when taken; the last BNE's 3 is
* counted in PASS_CYCLES), counted from the HD63701 cycle table. The MCU
* runs 25344 cycles per 16.5 ms frame, 1536000 a second.
PASS_CYCLES equ 89
DELAY     equ 17
LOOP_CYCLES equ PASS_CYCLES+6*DELAY         ; 191
CHIME_RATE equ 1536000/LOOP_CYCLES          ; 8041 samples per second

        org $F000

reset:  sei
        lds #$00FF
        ldaa #$FF
        staa P2DDR
        ldaa #$05               ; DAC gain: channel 0 at full level (bits 0 and 2)
        staa PORT2
        ldaa #$80
        staa DAC0
        staa DAC1
        ldaa #CHIME_BANK
        staa VBANK
        clr coins
        clr frames
        ldx #0
        stx ptr
        clr MB_COINS
        ldaa PORT1
        staa prevsys
        cli

loop:   ldaa INPUT0
        staa MB_P1
        ldaa INPUT1
        staa MB_P2
        ldaa DIPLO
        staa MB_DIPLO
        ldaa DIPHI
        staa MB_DIPHI
        ldaa PORT1
        staa MB_SYS
        tab
        comb                    ; 1 = pressed now
        andb prevsys            ; and released in the last pass
        staa prevsys
        andb #$10
        beq play
        inc coins
        ldaa coins
        staa MB_COINS
        ldx #VOICEW             ; (re)start the chime
        stx ptr
play:   ldx ptr
        beq pace
        ldaa 0,x
        beq stop
        staa DAC0
        inx
        stx ptr
        bra pace
stop:   ldaa #$80
        staa DAC0
        ldx #0
        stx ptr
pace:   ldab #DELAY
.wait:  decb
        bne .wait
        bra loop

irq:    staa IRQACK             ; lowers the IRQ line (the value is not used)
        inc frames
        ldaa frames
        staa MB_TICK
        rti

other:  rti

        org $FFF2
        fdb other               ; timer overflow
        fdb other               ; output compare
        fdb other               ; input capture
        fdb irq                 ; IRQ
        fdb other               ; SWI
        fdb other               ; NMI
        fdb reset
