* Mirewick demo set: the main CPU's program.
*
* The bank controller points window 7 of the main and the sub CPU at
* physical 0x7FE000 after a reset: the last 8 KiB of the program image, which
* the set builder fills from offsets $E000-$FFFF of "mw3_prg7.bin". This
* program sets up the windows, gives the sub CPU a window 7 of its own,
* releases the hold line (sub CPU, sound CPU and MCU leave reset), copies the
* palette and two background maps from the data chip, draws the title and
* the status line on fixed map 4, and then, once per vertical blank, scrolls
* the two backgrounds at different speeds, moves 40 sprites and the player
* (from the joystick bits the MCU copies into shared RAM), counts coins and
* starts, and requests the sprite latch.
*
* Keeping clear of the board's game patches. The board carries patches
* written against the original game's code addresses, and they act on
* whatever program runs. After every main-CPU slice and at the end of every
* frame they look at the main CPU's PC: $E00A-$E1BF triggers the boot
* replacement (it rewrites the banks, clears work RAM and video RAM and jumps
* to $E05D), $C330-$C42C and $C481-$C510 are "busy" (the other processors
* stop and no vblank IRQ is raised), $D5C0-$D5CB, $D6D0-$D720, $D9E0-$DA00,
* $DA02-$DACF, $E04F-$E054, $E05D-$E066 and $E0A8-$E0B5 clear video RAM, jump
* or write status bytes, $C013-$C06A, $C115-$C126 and $E000-$E1FF start the
* attract input routing, and calls from $CED6 and $C5F8 can be skipped. So
* the code starts at $E200 and the PC never enters $C000-$E1FF: window 6
* holds data only. The patches also write shared RAM bytes $00, $0B, $26,
* $27, $28 and $2A (the input mirror from frame 901 on, the attract routing
* from frame 2801 on), work RAM $0000-$0016, $0F9D-$0FA6, $1430-$147E and the
* player-slot bytes ($011D, $0139, $014F for slot 0), palette-space
* $6009-$600D and $6015 (colours $1809-$180D and $1815, never shown) and
* wavetable byte $240. The demo's variables live at $0200-$06FF, its stack
* below $1F00 (it never grows near $147E), and its mailbox in shared RAM at
* $40-$4F.

        setdp $02

* ---------------------------------------------------------------------------
* Bank values: high part (bits 21-22 of the physical address) and low part
* (bits 13-20), written to $E000 + window * $200 (high) and +1 (low).
HI_IO     equ 1           ; physical 0x200000-0x3FFFFF: devices and RAM
LO_PAL0   equ $70         ; 0x2E0000: palette colours $000-$7FF (sprites)
LO_PAL1   equ $71         ; 0x2E2000: palette colours $800-$FFF (tile maps)
LO_VRAM0  equ $78         ; 0x2F0000: video RAM $0000-$1FFF, tile map 0
LO_VRAM1  equ $79         ; 0x2F2000: tile map 1
LO_VRAM2  equ $7A         ; 0x2F4000: tile map 2
LO_VRAM3  equ $7B         ; 0x2F6000: tile map 3, fixed maps 4 and 5
LO_OBJ    equ $7E         ; 0x2FC000: plain RAM, sprite RAM, tile-map control
LO_SHARE  equ $7F         ; 0x2FE000: wavetable chip, shared RAM

* The data chip: "mw1_prg0.bin", physical 0x400000 (high part 2), in 8 KiB
* blocks. The set builder reads these symbols to place the blocks.
DATA_HI   equ 2
MAP0_BLK  equ $00         ; tile map 0 cells (64 x 64 words)
MAP1_BLK  equ $01         ; tile map 1 cells
PAL0_BLK  equ $02         ; colours $000-$7FF: red, green, blue planes of $800
PAL1_BLK  equ $03         ; colours $800-$FFF, same layout

* The sub CPU's window 7: physical 0x600000 | SUB_WIN7 << 13 = 0x60E000,
* program image 0x20E000, that is "mw1_prg4.bin" from $E000.
SUB_WIN7  equ $07

* Tile codes of the fixed map (the set builder draws these tiles).
TITLE_TOP equ $01         ; page of the upper halves of the title letters
TITLE_BOT equ $02         ; page of the lower halves
BULB      equ $0300       ; four marquee bulbs, $0300-$0303

* Sprite codes (32 x 32 cells of the sprite image).
SPR_ORB   equ 1           ; 32 x 32 orb
SPR_GHOST equ 2           ; 16 x 16 ghost, two frames side by side
SPR_BAT   equ 3           ; 16 x 16 bat, two frames
SPR_SPARK equ 4           ; four 8 x 8 sparkles on top, 4 x 4 dots below
SPR_HERO  equ 5           ; 16 x 32 player, two frames
SPR_SHADE equ 6           ; 16 x 8 ellipse, drawn with the shadow colour
SPR_SMALL equ 7           ; 16 x 16 orb

* ---------------------------------------------------------------------------
* Logical addresses once the windows are set.
PAL0      equ $2000       ; window 1: red $2000, green $2800, blue $3000
PAL1      equ $4000       ; window 2: the same for colours $800-$FFF
VRAMW     equ $6000       ; window 3
FIX4      equ $7010       ; fixed map 4 while window 3 shows video RAM $6000
SPR       equ $8800       ; window 4: sprite RAM
TMAP      equ $9000       ; tile-map control registers ($9000-$901F)
SHARED    equ $B000       ; window 5: shared RAM ($B000-$B7FF)
DATAW     equ $C000       ; window 6: one block of the data chip

BANKREG   equ $E000       ; controller registers (writes only)
HOLD      equ $F000
IRQACK    equ $F600
SUBWIN    equ $FC00

* Shared-RAM mailbox, filled by the MCU (active-low copies of the inputs).
MB_P1     equ SHARED+$40  ; player 1: right, left, down, up, attack, jump, -, start
MB_P2     equ SHARED+$41
MB_DIPLO  equ SHARED+$42
MB_DIPHI  equ SHARED+$43
MB_SYS    equ SHARED+$44  ; system byte, coin 1 in bit 4
MB_COINS  equ SHARED+$45  ; coins the MCU has seen since it started
MB_FRAME  equ SHARED+$48  ; the main CPU's frame count, low byte

* Fixed-map rows and columns (cell address = FIX4 + row * 72 + column * 2).
ROW_TITLE equ 1
ROW_MSG   equ 22
ROW_STAT  equ 26
CREDIT_AT equ FIX4+ROW_STAT*72+8*2
STARTS_AT equ FIX4+ROW_STAT*72+18*2
FRAME_AT  equ FIX4+ROW_STAT*72+28*2

* ---------------------------------------------------------------------------
* Variables (direct page $02).
vbl       equ $0200       ; set by the vblank IRQ
frame     equ $0201       ; frames since the start, 16 bits
bcd       equ $0203       ; the same as six BCD digits
credits   equ $0206       ; 0-9
starts    equ $0207       ; starts pressed, two BCD digits
coinseen  equ $0208       ; MB_COINS as last counted
prevp1    equ $0209       ; player 1 byte of the last frame, 1 = pressed
pnow      equ $020A       ; player 1 byte of this frame, 1 = pressed
scroll0   equ $020B       ; map 0 scroll X
scroll1   equ $020D       ; map 1 scroll X
tmp       equ $020F
cend      equ $0210       ; end address of a copy

* Sprite records, 16 bytes each; entry n of the sprite RAM shows record n.
O_X       equ 0           ; left edge on screen, signed 16 bits
O_Y       equ 2           ; top edge on screen, 2 to O_YMAX
O_VX      equ 3           ; pixels per move, signed; its sign mirrors some sprites
O_VY      equ 4
O_B10     equ 5           ; attribute byte 4: size, mirror, start, code bits 8-10
O_CODE    equ 6           ; attribute byte 5: code bits 0-7
O_COL     equ 7           ; colour << 1 (attribute byte 6 without X bit 8)
O_B14     equ 8           ; attribute byte 8: priority, start, size, vertical mirror
O_H       equ 9           ; height in pixels
O_FL      equ 10          ; bit 0 mirror when moving left, bit 1 two frames, bit 2 four frames
O_SPD     equ 11          ; moves on frames where (frame AND O_SPD) is 0
O_XMAX    equ 12          ; 288 - width, 16 bits
O_PH      equ 14          ; animation phase
O_YMAX    equ 15          ; 224 - height
O_SIZE    equ 16
YMIN      equ 2

OBJS      equ $0400
NOBJ      equ 40          ; moving sprites, entries 0-39
SHADOW    equ OBJS+NOBJ*O_SIZE      ; entry 40: the player's shadow
HERO      equ OBJS+(NOBJ+1)*O_SIZE  ; entry 41: the player, drawn over its shadow
NREC      equ NOBJ+2

* ===========================================================================
        org $E200

reset:  orcc #$50
        lds #$1F00
        lda #$02
        tfr a,dp

* Windows 1-6; window 0 stays on work RAM and window 7 on this program.
        ldd #HI_IO*256+LO_PAL0
        std BANKREG+1*$200
        ldd #HI_IO*256+LO_PAL1
        std BANKREG+2*$200
        ldd #HI_IO*256+LO_VRAM3
        std BANKREG+3*$200
        ldd #HI_IO*256+LO_OBJ
        std BANKREG+4*$200
        ldd #HI_IO*256+LO_SHARE
        std BANKREG+5*$200

* The sub CPU must get its own window 7 before it leaves reset, or it would
* run this program too.
        lda #SUB_WIN7
        sta SUBWIN
        lda #1
        sta HOLD                ; release the sub CPU, sound CPU and MCU

* Variables.
        ldx #$0200
        ldd #0
.clr:   std ,x++
        cmpx #$0700
        bne .clr

* Palette: both banks of planes straight from the data chip.
        ldd #DATA_HI*256+PAL0_BLK
        std BANKREG+6*$200
        ldx #DATAW
        ldy #PAL0
        ldd #$1800
        jsr copy
        ldd #DATA_HI*256+PAL1_BLK
        std BANKREG+6*$200
        ldx #DATAW
        ldy #PAL1
        ldd #$1800
        jsr copy

* Background maps 0 and 1 from the data chip (every reset clears video RAM,
* so the other maps start empty).
        ldd #HI_IO*256+LO_VRAM0
        std BANKREG+3*$200
        ldd #DATA_HI*256+MAP0_BLK
        std BANKREG+6*$200
        ldx #DATAW
        ldy #VRAMW
        ldd #$2000
        jsr copy
        ldd #HI_IO*256+LO_VRAM1
        std BANKREG+3*$200
        ldd #DATA_HI*256+MAP1_BLK
        std BANKREG+6*$200
        ldx #DATAW
        ldy #VRAMW
        ldd #$2000
        jsr copy
        ldd #HI_IO*256+LO_VRAM3
        std BANKREG+3*$200

* Tile-map control: scroll, priorities and colour banks.
        ldx #tmapinit
        ldy #TMAP
.tm:    lda ,x+
        sta ,y+
        cmpy #TMAP+32
        bne .tm
* Sprite generator: no offsets, the game's screen mode.
        ldd #0
        std SPR+$7F4
        lda #1
        sta SPR+$7F6
        clr SPR+$7F7

* Fixed map 4: marquee rows around the title band, the title, the status line.
        ldy #FIX4
        ldb #0
        jsr bulbs
        ldy #FIX4+3*72
        ldb #3
        jsr bulbs
        ldy #FIX4+ROW_TITLE*72
        ldd #TITLE_TOP*256+' '
        jsr fillrow
        ldy #FIX4+(ROW_TITLE+1)*72
        ldd #TITLE_BOT*256+' '
        jsr fillrow
        lda #TITLE_TOP
        ldx #title
        ldy #FIX4+ROW_TITLE*72+11*2
        jsr print
        lda #TITLE_BOT
        ldx #title
        ldy #FIX4+(ROW_TITLE+1)*72+11*2
        jsr print
        clra
        ldx #status
        ldy #FIX4+ROW_STAT*72+1*2
        jsr print

* Sprite records from the table below.
        ldx #objinit
        ldy #OBJS
        ldd #NREC*O_SIZE
        jsr copy

        andcc #$EF              ; vblank IRQ on

* ---------------------------------------------------------------------------
* Main loop: one pass per vertical blank.
main:   lda vbl
        beq main
        clr vbl
        jsr tick
        bra main

irq:    sta IRQACK              ; lowers the IRQ line (the value is not used)
        inc vbl
        rti

nmi:    rti

* ---------------------------------------------------------------------------
tick:   ldd frame
        addd #1
        std frame
        stb MB_FRAME
        lda bcd+2
        adda #1
        daa
        sta bcd+2
        lda bcd+1
        adca #0
        daa
        sta bcd+1
        lda bcd
        adca #0
        daa
        sta bcd

* Scrolling: map 0 one pixel every other frame, map 1 one pixel a frame.
* Scroll X counts down so the scenery moves to the left.
        ldb frame+1
        andb #1
        bne .near
        ldd scroll0
        subd #1
        std scroll0
        std TMAP+0
.near:  ldd scroll1
        subd #1
        std scroll1
        std TMAP+4

        jsr inputs
        jsr player
        jsr movers
        jsr sprites
        jsr status_line
        rts

* ---------------------------------------------------------------------------
* Coins come counted by the MCU; a start is the press edge of bit 7.
inputs: lda MB_COINS
        suba coinseen
        beq .start
        adda credits
        cmpa #9
        bls .cred
        lda #9
.cred:  sta credits
        lda MB_COINS
        sta coinseen
.start: lda MB_P1
        coma
        sta pnow
        ldb prevp1
        comb
        stb tmp
        sta prevp1
        anda tmp                ; pressed now, not before
        bita #$80
        beq .done
        lda starts
        adda #1
        daa
        sta starts
        lda credits
        beq .done
        deca
        sta credits
.done:  rts

* ---------------------------------------------------------------------------
* The player walks one pixel a frame in the direction the joystick holds;
* its shadow follows at its feet.
player: ldx #HERO
        lda O_FL,x
        anda #$FD               ; no walking frames unless it moves
        sta O_FL,x
        lda pnow
        bita #$01               ; right
        beq .left
        ldd O_X,x
        cmpd O_XMAX,x
        bge .left
        addd #1
        std O_X,x
        lda #1
        sta O_VX,x
        bsr .walk
.left:  lda pnow
        bita #$02
        beq .down
        ldd O_X,x
        ble .down
        subd #1
        std O_X,x
        lda #-1
        sta O_VX,x
        bsr .walk
.down:  lda pnow
        bita #$04
        beq .up
        lda O_Y,x
        cmpa #180
        bhs .up
        inca
        sta O_Y,x
        bsr .walk
.up:    lda pnow
        bita #$08
        beq .shade
        lda O_Y,x
        cmpa #40
        bls .shade
        deca
        sta O_Y,x
        bsr .walk
.shade: ldy #SHADOW
        ldd O_X,x
        std O_X,y
        lda O_Y,x
        adda #27
        sta O_Y,y
        rts
.walk:  lda O_FL,x
        ora #$02
        sta O_FL,x
        rts

* ---------------------------------------------------------------------------
* Moving sprites: bounce inside the screen.
movers: ldx #OBJS
.obj:   lda frame+1
        anda O_SPD,x
        bne .next
        ldb O_VX,x
        sex
        addd O_X,x
        bmi .xlow
        cmpd O_XMAX,x
        ble .xok
        ldd O_XMAX,x
        bra .xflip
.xlow:  ldd #0
.xflip: neg O_VX,x
.xok:   std O_X,x
        lda O_Y,x
        adda O_VY,x
        cmpa #YMIN
        blo .ylow
        cmpa O_YMAX,x
        bls .yok
        lda O_YMAX,x
        bra .yflip
.ylow:  lda #YMIN
.yflip: neg O_VY,x
.yok:   sta O_Y,x
.next:  leax O_SIZE,x
        cmpx #OBJS+NOBJ*O_SIZE
        bne .obj
        rts

* ---------------------------------------------------------------------------
* Attribute bytes 4-9 of every entry, then the latch request. In the game's
* screen mode (bit 0 of $7F6 set, offsets 0) a sprite's left edge is at
* X - 150 and its top edge at 239 - height - Y.
sprites:
        ldx #OBJS
        ldy #SPR+4
.obj:   lda O_B10,x
        ldb O_FL,x
        bitb #$01
        beq .two
        tst O_VX,x
        bpl .two
        ora #$20                ; mirrored: the art faces right
.two:   bitb #$02
        beq .four
        sta tmp
        lda frame+1
        adda O_PH,x
        anda #$08
        lsla                    ; start bit 4: left or right half of the cell
        ora tmp
.four:  bitb #$04
        beq .put
        sta tmp
        lda frame+1
        adda O_PH,x
        anda #$0C
        lsla                    ; start bits 3-4: one of four 8-pixel columns
        ora tmp
.put:   sta ,y
        lda O_CODE,x
        sta 1,y
        ldd O_X,x
        addd #150
        stb 3,y
        anda #1
        ora O_COL,x
        sta 2,y
        lda O_B14,x
        sta 4,y
        lda #239
        suba O_H,x
        suba O_Y,x
        sta 5,y
        leax O_SIZE,x
        leay 16,y
        cmpx #OBJS+NREC*O_SIZE
        bne .obj
        sta SPR+$7F2            ; latch at the end of this frame
        rts

* ---------------------------------------------------------------------------
* Status line digits and the blinking message.
status_line:
        lda credits
        adda #'0'
        sta CREDIT_AT+1
        lda starts
        ldy #STARTS_AT
        bsr hex2
        lda bcd
        anda #$0F
        adda #'0'
        sta FRAME_AT+1
        lda bcd+1
        ldy #FRAME_AT+2
        bsr hex2
        lda bcd+2
        ldy #FRAME_AT+6
        bsr hex2
        ldy #FIX4+ROW_MSG*72+12*2
        lda frame+1
        anda #$20
        beq .blank
        ldx #msgcoin
        tst credits
        beq .msg
        ldx #msgstart
.msg:   clra
        jmp print
.blank: ldx #msgnone
        bra .msg

* Two BCD digits in A to the cells at Y and Y+2 (low bytes only).
hex2:   pshs a
        lsra
        lsra
        lsra
        lsra
        adda #'0'
        sta 1,y
        puls a
        anda #$0F
        adda #'0'
        sta 3,y
        rts

* ---------------------------------------------------------------------------
* Helpers.
* Copies D bytes (a multiple of 8) from X to Y. (LEAU sets no flags, so the
* loops compare against the end address.)
copy:   leau d,x
        stu cend
.loop:  ldd ,x++
        std ,y++
        ldd ,x++
        std ,y++
        ldd ,x++
        std ,y++
        ldd ,x++
        std ,y++
        cmpx cend
        bne .loop
        rts

* The cell value D into the 36 cells of the row at Y.
fillrow:
        ldx #36
.loop:  std ,y++
        leax -1,x
        bne .loop
        rts

* One row of marquee bulbs at Y; B is the first bulb's number.
bulbs:  lda #BULB>>8
        ldx #36
.loop:  andb #3
        std ,y++
        incb
        leax -1,x
        bne .loop
        rts

* The zero-terminated text at X into cells from Y, with A as the tile page.
print:  ldb ,x+
        beq .done
        std ,y++
        bra print
.done:  rts

* ---------------------------------------------------------------------------
title:    fcc "MIREWICK DEMO"
          fcb 0
status:   fcc "CREDIT 0  STARTS 00  FRAME 00000"
          fcb 0
msgcoin:  fcc "INSERT COIN "
          fcb 0
msgstart: fcc " PUSH START "
          fcb 0
msgnone:  fcc "            "
          fcb 0

* Tile-map control registers $00-$1F. Scroll Y $FF08 puts map rows 0-27 on
* screen in the game's mode (offset Y = -248 - scroll Y = 0 modulo 512).
tmapinit:
        fdb 0,$FF08             ; map 0 scroll X, Y
        fdb 0,$FF08             ; map 1
        fdb 0,$FF08             ; map 2
        fdb 0,$FF08             ; map 3
        fcb 1,2,$08,$08,7,$08   ; priorities: map 0 at 1, map 1 at 2, fixed map 4 at 7, maps 2, 3, 5 off
        fcb 0,0
        fcb 0,1,3,3,2,3         ; colour banks: map 0 bank 0, map 1 bank 1, map 4 bank 2
        fcb 0,0

* Sprite records (O_X high, low, O_Y, O_VX, O_VY, O_B10, O_CODE, O_COL,
* O_B14, O_H, O_FL, O_SPD, O_XMAX high, low, O_PH, O_YMAX). Sizes: 32 x 32
* orbs (B10 $80, B14 $84), 16 x 16 ghosts, bats and small orbs (size codes
* 0), 8 x 8 sparkles (B10 $40, B14 $x2), 4 x 4 dots (B10 $C0, B14 $xE: the
* 4 x 4 corner of the cell's second 8-pixel row). Priority 1 puts two ghosts
* behind the trees of map 1; two bats hang upside down (vertical mirror).
objinit:
        fcb 0,165,46,1,-1,$80,SPR_ORB,1*2,$84,32,0,1,1,0,0,192
        fcb 0,37,145,-1,1,$80,SPR_ORB,2*2,$84,32,0,1,1,0,0,192
        fcb 0,29,137,-1,-1,$80,SPR_ORB,3*2,$84,32,0,1,1,0,0,192
        fcb 0,44,119,1,-1,$80,SPR_ORB,1*2,$84,32,0,1,1,0,0,192
        fcb 0,123,31,1,-1,$80,SPR_ORB,2*2,$84,32,0,1,1,0,0,192
        fcb 0,63,65,-1,1,$80,SPR_ORB,3*2,$84,32,0,1,1,0,0,192
        fcb 0,25,64,-2,-1,$00,SPR_SMALL,3*2,$84,16,0,0,1,16,0,208
        fcb 0,148,115,-2,-1,$00,SPR_SMALL,1*2,$84,16,0,0,1,16,0,208
        fcb 0,157,151,-2,-1,$00,SPR_SMALL,2*2,$84,16,0,0,1,16,0,208
        fcb 0,96,103,-2,-1,$00,SPR_SMALL,1*2,$84,16,0,0,1,16,0,208
        fcb 0,30,139,-1,1,$00,SPR_GHOST,4*2,$60,16,3,0,1,16,6,208
        fcb 0,160,119,1,0,$00,SPR_GHOST,4*2,$60,16,3,1,1,16,5,208
        fcb 0,153,91,-1,-1,$00,SPR_GHOST,4*2,$60,16,3,1,1,16,1,208
        fcb 0,153,127,1,0,$00,SPR_GHOST,4*2,$60,16,3,0,1,16,5,208
        fcb 0,229,96,-1,-1,$00,SPR_GHOST,4*2,$20,16,3,1,1,16,6,208
        fcb 0,84,156,1,0,$00,SPR_GHOST,4*2,$20,16,3,1,1,16,2,208
        fcb 0,250,113,-1,-1,$00,SPR_GHOST,4*2,$60,16,3,0,1,16,5,208
        fcb 0,174,148,1,0,$00,SPR_GHOST,4*2,$60,16,3,1,1,16,7,208
        fcb 0,233,28,-2,1,$00,SPR_BAT,5*2,$A0,16,3,0,1,16,15,208
        fcb 0,33,27,2,1,$00,SPR_BAT,5*2,$A0,16,3,0,1,16,9,208
        fcb 0,197,105,2,-1,$00,SPR_BAT,5*2,$A1,16,3,0,1,16,14,208
        fcb 0,181,41,-2,1,$00,SPR_BAT,5*2,$A0,16,3,0,1,16,1,208
        fcb 0,111,118,2,-1,$00,SPR_BAT,5*2,$A0,16,3,0,1,16,7,208
        fcb 0,203,70,2,-1,$00,SPR_BAT,5*2,$A1,16,3,0,1,16,5,208
        fcb 0,229,71,2,-1,$00,SPR_BAT,5*2,$A0,16,3,0,1,16,13,208
        fcb 0,142,110,2,1,$00,SPR_BAT,5*2,$A0,16,3,0,1,16,12,208
        fcb 0,118,48,-1,-1,$40,SPR_SPARK,6*2,$A2,8,4,1,1,24,4,216
        fcb 0,118,178,-1,-1,$40,SPR_SPARK,6*2,$A2,8,4,1,1,24,15,216
        fcb 0,93,77,1,-1,$40,SPR_SPARK,6*2,$A2,8,4,1,1,24,4,216
        fcb 0,214,146,1,1,$40,SPR_SPARK,6*2,$A2,8,4,1,1,24,4,216
        fcb 1,7,168,-1,1,$40,SPR_SPARK,6*2,$A2,8,4,1,1,24,12,216
        fcb 0,203,112,1,-1,$40,SPR_SPARK,6*2,$A2,8,4,1,1,24,15,216
        fcb 0,205,25,-1,-1,$40,SPR_SPARK,6*2,$A2,8,4,1,1,24,6,216
        fcb 0,225,51,-1,1,$40,SPR_SPARK,6*2,$A2,8,4,1,1,24,1,216
        fcb 0,52,10,-1,-1,$C0,SPR_SPARK,6*2,$AE,4,0,3,1,28,0,220
        fcb 0,186,167,-1,-1,$C0,SPR_SPARK,6*2,$AE,4,0,3,1,28,0,220
        fcb 0,106,167,1,-1,$C0,SPR_SPARK,6*2,$AE,4,0,3,1,28,0,220
        fcb 0,129,98,1,1,$C0,SPR_SPARK,6*2,$AE,4,0,3,1,28,0,220
        fcb 0,62,39,1,1,$C0,SPR_SPARK,6*2,$AE,4,0,3,1,28,0,220
        fcb 0,245,133,1,-1,$C0,SPR_SPARK,6*2,$AE,4,0,3,1,28,0,220
* The shadow (colour 127 halves what lies beneath) and the player.
        fcb 0,136,177,0,0,$00,SPR_SHADE,127*2,$C2,8,0,$FF,1,16,0,216
        fcb 0,136,150,1,0,$00,SPR_HERO,7*2,$C4,32,1,$FF,1,16,0,192

* ---------------------------------------------------------------------------
        org $FFF2
        fdb nmi                 ; SWI3
        fdb nmi                 ; SWI2
        fdb nmi                 ; FIRQ
        fdb irq                 ; IRQ
        fdb nmi                 ; SWI
        fdb nmi                 ; NMI
        fdb reset
