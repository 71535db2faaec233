* Mirewick demo set: the sub CPU's program.
*
* The main CPU points the sub CPU's window 7 at physical 0x60E000 (a write
* of $07 to $FC00) before it releases the hold line; the set builder fills
* that window from offsets $E000-$FFFF of "mw1_prg4.bin". The sub CPU then
* maps its own windows - work RAM $2000-$3FFF (physical 0x302000, apart from
* the main CPU's variables) and the tile-map half of the palette - and, once
* per vertical blank, animates colours the main CPU's maps use:
*   - the marquee bulbs around the title chase each other (fixed map 4, colour
*     bank 2, offsets BULB_COL to BULB_COL+3);
*   - the stars of the sky twinkle (map 0, bank 0, offsets STAR_COL to
*     STAR_COL+3);
*   - the manor's lit windows flicker like candles (map 1, bank 1, offsets
*     WINDOW_COL and WINDOW_COL+1).
* Every colour is computed from the frame count, never read back, so the
* main CPU's palette copy at start-up cannot disturb the cycle.
*
* No board patch looks at the sub CPU's PC; its addresses $E000-$EFFF are
* bank registers for writes, so the program only reads there.

        setdp $00

* Colour offsets the set builder paints with (it reads these symbols).
STAR_COL   equ 1
WINDOW_COL equ 1
BULB_COL   equ 16

PAL        equ $2000      ; window 1: colours $800-$FFF, red plane
GREEN      equ $800       ; green plane, after the red one
BLUE       equ $1000      ; blue plane
BANK0      equ PAL+$000   ; colour bank 0 (map 0)
BANK1      equ PAL+$100   ; colour bank 1 (map 1)
BANK2      equ PAL+$200   ; colour bank 2 (fixed map 4)

IRQACK     equ $F600

* Variables in the sub CPU's own work RAM (window 0).
tick       equ $0000      ; set by the vblank IRQ
count      equ $0001      ; frames since the start
phase      equ $0002      ; marquee phase 0-3
rnd        equ $0003      ; candle flicker generator
rnd2       equ $0004

        org $E000

reset:  orcc #$50
        ldd #$0181              ; window 0 -> 0x302000: work RAM $2000-$3FFF
        std $E000
        ldd #$0171              ; window 1 -> 0x2E2000: palette colours $800-$FFF
        std $E200
        lds #$1F00
        clra
        tfr a,dp
        clr tick
        clr count
        clr phase
        lda #$5A
        sta rnd
        lda #$C3
        sta rnd2
        andcc #$EF

loop:   lda tick
        beq loop
        clr tick
        bsr animate
        bra loop

irq:    sta IRQACK              ; the sub CPU's own acknowledge
        inc tick
        rti

other:  rti

* ---------------------------------------------------------------------------
animate:
        inc count

* Marquee: every fourth frame the lit bulb moves on.
        lda count
        anda #3
        bne stars
        lda phase
        inca
        anda #3
        sta phase
        ldy #BANK2+BULB_COL
        clrb
.bulb:  pshs b
        tfr b,a
        suba phase
        anda #3
        ldb #3
        mul                     ; B = 3 * bulb colour number
        ldx #bulbrgb
        abx
        lda ,x
        sta ,y
        lda 1,x
        sta GREEN,y
        lda 2,x
        sta BLUE,y
        leay 1,y
        puls b
        incb
        cmpb #4
        bne .bulb

* Stars: four colours on triangle waves a quarter period apart.
stars:  ldy #BANK0+STAR_COL
        clrb
.star:  pshs b
        lda #24
        mul                     ; B = 24 * star colour number
        addb count
        addb count
        andb #63
        cmpb #32
        blo .up
        eorb #63                ; 63 - B: the falling half
.up:    lslb
        lslb
        addb #$80               ; brightness $80-$FC
        stb ,y
        stb GREEN,y
        lda #$FF
        sta BLUE,y
        leay 1,y
        puls b
        incb
        cmpb #4
        bne .star

* Windows: two candle lights from two 8-bit generators (x 5 + 1 runs
* through all 256 values), every other frame.
        lda count
        anda #1
        bne .done
        lda rnd
        ldb #5
        mul
        incb
        stb rnd
        andb #$3F
        addb #$C0
        stb BANK1+WINDOW_COL
        subb #$50
        stb BANK1+WINDOW_COL+GREEN
        lda #$30
        sta BANK1+WINDOW_COL+BLUE
        lda rnd2
        ldb #5
        mul
        addb #3
        stb rnd2
        andb #$3F
        addb #$B0
        stb BANK1+WINDOW_COL+1
        subb #$40
        stb BANK1+WINDOW_COL+1+GREEN
        lda #$28
        sta BANK1+WINDOW_COL+1+BLUE
.done:  rts

* Bulb colours, red, green, blue: one lit, one fading, two dark.
bulbrgb:
        fcb $FF,$F0,$90
        fcb $C0,$70,$20
        fcb $60,$28,$10
        fcb $60,$28,$10

        org $FFF2
        fdb other               ; SWI3
        fdb other               ; SWI2
        fdb other               ; FIRQ
        fdb irq                 ; IRQ
        fdb other               ; SWI
        fdb other               ; NMI
        fdb reset
