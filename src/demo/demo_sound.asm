* Mirewick demo set: the sound CPU's program.
*
* The sound CPU's fixed window $C000-$FFFF reads the first 16 KiB of its
* image, that is "mw1_snd0b.bin" from offset 0, vectors included. Its clock
* is the board's once-per-frame IRQ (raised 3840 cycles into every frame and
* acknowledged by a write to $E000): a four-bar tune in A minor
* (Am - F - C - E) loops on four FM channels of the YM2151 - lead, bass and
* two pad voices - one sixteenth note every STEP_FRAMES frames. The first bar
* plays the FM channels alone; from the second on, wavetable voice 0 adds an
* arpeggio of the current chord and voice 7 a hi-hat on every eighth note.
* Every voice sounds equally on both sides, at every moment: volumes are set
* once, while the voices are still silent, and later only registers that act
* on both sides alike change (a voice's frequency and waveform; bit 7 of
* voice 6's register 4, which turns voice 7 from a silent tone into noise).
* So in a recording the right channel equals the left one except for the
* DAC, which the MCU plays on the left only.
*
* Wavetable byte $240 is left alone: the board's coin patch writes there.

FM_ADDR   equ $4000
FM_DATA   equ $4001
WAVE      equ $5000       ; waveform memory, 16 waveforms of 16 bytes
VOICE0    equ $5100       ; voice registers, 8 bytes per voice
VOICE6    equ $5130
VOICE7    equ $5138
IRQACK    equ $E000

STEP_FRAMES equ 7         ; frames per sixteenth note (about 130 per minute)
ARP_VOL   equ $0A         ; arpeggio volume, both sides
HAT_VOL   equ $0A         ; hi-hat volume in bits 1-3 (5), both sides
HAT_NOISE equ $C0         ; noise rate of the hi-hat
HAT_FRAMES equ 3          ; the stroke's frame and two more: about 33 ms of noise

* Variables in sound RAM.
tick      equ $8000       ; set by the IRQ
count     equ $8001       ; frames since the start
stepcnt   equ $8002       ; frames left until the next step
pos       equ $8003       ; step 0-63 of the tune
band      equ $8004       ; 0 during the first bar: FM only
arpi      equ $8005       ; arpeggio note 0-3
hat       equ $8006       ; frames left of the hi-hat stroke

* YM2151 key codes: octave in bits 4-6, note in bits 0-3 (C# 0, D 1, D# 2,
* E 4, F 5, F# 6, G 8, G# 9, A 10, A# 12, B 13, C 14 - the C above B).
E2        equ $24
F2        equ $25
G2        equ $28
A2        equ $2A
B2        equ $2D
C3        equ $2E
E3        equ $34
F3        equ $35
G3        equ $38
GS3       equ $39
A3        equ $3A
B3        equ $3D
C4        equ $3E
E4        equ $44
F4        equ $45
G4        equ $48
GS4       equ $49
A4        equ $4A
B4        equ $4D
C5        equ $4E
D5        equ $51
E5        equ $54
G5        equ $58
OFF       equ $FF         ; key off
__        equ 0           ; hold

        org $C000

reset:  orcc #$50
        lds #$A000
        ldx #$8000
.clr:   clr ,x+
        cmpx #$8010
        bne .clr

* FM chip: register, value pairs up to a register 0.
        ldx #fminit
.fm:    lda ,x+
        beq .waves
        ldb ,x+
        sta FM_ADDR
        stb FM_DATA
        bra .fm

* Wavetable chip: the waveforms, then every voice silent.
.waves: ldx #waves
        ldy #WAVE
.wv:    lda ,x+
        sta ,y+
        cmpy #WAVE+6*16
        bne .wv
        ldy #VOICE0
.vc:    clr ,y+
        cmpy #VOICE0+64
        bne .vc
* Volumes while nothing sounds: voice 0 rests at frequency 0 on the first
* sample of waveform 0, which is the zero level; voice 7 plays the flat
* waveform 5 until voice 6 switches it to noise.
        lda #ARP_VOL
        sta VOICE0+0
        sta VOICE0+4
        lda #$50
        sta VOICE7+1
        lda #HAT_VOL
        sta VOICE7+0
        sta VOICE7+4
        lda #HAT_NOISE
        sta VOICE7+3

        lda #1
        sta stepcnt
        andcc #$EF

loop:   lda tick
        beq loop
        clr tick
        bsr frame
        bra loop

irq:    sta IRQACK
        inc tick
        rti

other:  rti

* ---------------------------------------------------------------------------
frame:  inc count
        dec stepcnt
        bne arp
        lda #STEP_FRAMES
        sta stepcnt
        bsr step

* Arpeggio: the next chord note every other frame.
arp:    lda band
        beq hihat
        lda count
        anda #1
        bne hihat
        lda arpi
        inca
        anda #3
        sta arpi
        ldb pos
        andb #$30               ; bar number * 16
        lsrb
        lsrb                    ; bar * 4
        addb arpi
        lda #3
        mul                     ; B = 3 * (bar * 4 + note)
        ldx #arptab
        abx
        lda ,x
        sta VOICE0+1            ; waveform, frequency bits 16-19
        lda 1,x
        sta VOICE0+2
        lda 2,x
        sta VOICE0+3

* Hi-hat: noise for HAT_FRAMES frames, then voice 7 back to its silent tone.
hihat:  lda hat
        beq .done
        deca
        sta hat
        bne .done
        clr VOICE6+4
.done:  rts

* ---------------------------------------------------------------------------
* One step of the tune: four channels, each hold (0), key off ($FF) or a new
* note (key off, key code, key on with all four operators).
step:   ldx #tune
        ldb pos
        lslb
        lslb
        abx
        clra                    ; channel
.ch:    ldb ,x+
        beq .next
        pshs b
        ldb #$08
        stb FM_ADDR
        sta FM_DATA             ; key off
        puls b
        cmpb #OFF
        beq .next
        pshs a
        adda #$28
        sta FM_ADDR
        stb FM_DATA             ; key code
        puls a
        ldb #$08
        stb FM_ADDR
        tfr a,b
        orb #$78
        stb FM_DATA             ; key on: M1, C1, M2, C2
.next:  inca
        cmpa #4
        bne .ch

        lda band
        beq .adv
        lda pos
        anda #1
        bne .adv
        lda #HAT_FRAMES
        sta hat
        lda #$80                ; voice 7 plays noise
        sta VOICE6+4
.adv:   lda pos
        inca
        anda #63
        sta pos
        cmpa #16
        bne .r
        sta band                ; the first bar is over
.r:     rts

* ---------------------------------------------------------------------------
* FM set-up. Operator registers: base + slot + channel, slots M1 0, M2 8,
* C1 16, C2 24. Connection 4 on every channel: M1 -> C1 and M2 -> C2.
fminit:
        fcb $01,$00,$0F,$00,$14,$00,$18,$00,$19,$00,$1B,$00
* Channel 0, lead: feedback 4, both outputs.
        fcb $20,$E4,$30,$00,$38,$00
        fcb $40,$01,$48,$33,$50,$01,$58,$12     ; DT1, MUL
        fcb $60,$22,$68,$2C,$70,$06,$78,$12     ; TL
        fcb $80,$1F,$88,$1F,$90,$1F,$98,$1F     ; KS, AR
        fcb $A0,$08,$A8,$0A,$B0,$04,$B8,$06     ; D1R
        fcb $C0,$02,$C8,$02,$D0,$02,$D8,$02     ; DT2, D2R
        fcb $E0,$27,$E8,$27,$F0,$17,$F8,$17     ; D1L, RR
* Channel 1, bass: feedback 6.
        fcb $21,$F4,$31,$00,$39,$00
        fcb $41,$00,$49,$01,$51,$01,$59,$01
        fcb $61,$1C,$69,$2C,$71,$04,$79,$14
        fcb $81,$1F,$89,$1F,$91,$1F,$99,$1F
        fcb $A1,$0C,$A9,$0C,$B1,$07,$B9,$08
        fcb $C1,$04,$C9,$04,$D1,$04,$D9,$04
        fcb $E1,$39,$E9,$39,$F1,$39,$F9,$39
* Channels 2 and 3, pad: slow attack, detuned carriers.
        fcb $22,$C4,$32,$00,$3A,$00
        fcb $42,$12,$4A,$34,$52,$01,$5A,$31
        fcb $62,$2E,$6A,$40,$72,$14,$7A,$16
        fcb $82,$1F,$8A,$1F,$92,$10,$9A,$10
        fcb $A2,$02,$AA,$02,$B2,$02,$BA,$02
        fcb $C2,$01,$CA,$01,$D2,$01,$DA,$01
        fcb $E2,$14,$EA,$14,$F2,$14,$FA,$14
        fcb $23,$C4,$33,$00,$3B,$00
        fcb $43,$12,$4B,$34,$53,$01,$5B,$31
        fcb $63,$2E,$6B,$40,$73,$14,$7B,$16
        fcb $83,$1F,$8B,$1F,$93,$10,$9B,$10
        fcb $A3,$02,$AB,$02,$B3,$02,$BB,$02
        fcb $C3,$01,$CB,$01,$D3,$01,$DB,$01
        fcb $E3,$14,$EB,$14,$F3,$14,$FB,$14
* Every channel keyed off.
        fcb $08,$00,$08,$01,$08,$02,$08,$03,$08,$04,$08,$05,$08,$06,$08,$07
        fcb 0

* Waveforms: 32 four-bit samples each, high nibble first, 8 is zero.
waves:
        fcb $89,$BC,$DE,$EF,$FF,$EE,$DC,$B9,$87,$54,$32,$21,$11,$22,$34,$57   ; 0 sine
        fcb $DD,$DD,$DD,$DD,$DD,$DD,$DD,$DD,$33,$33,$33,$33,$33,$33,$33,$33   ; 1 square
        fcb $33,$44,$56,$67,$88,$99,$AB,$BC,$DD,$CC,$BA,$A9,$88,$77,$65,$54   ; 2 triangle
        fcb $22,$23,$33,$44,$55,$56,$67,$77,$88,$89,$9A,$AA,$BB,$CC,$CD,$DE   ; 3 saw
        fcb $EE,$EE,$EE,$EE,$66,$66,$66,$66,$66,$66,$66,$66,$66,$66,$66,$66   ; 4 pulse 25 %
        fcb $88,$88,$88,$88,$88,$88,$88,$88,$88,$88,$88,$88,$88,$88,$88,$88   ; 5 silence

* Arpeggio notes, three register bytes each (waveform 4 in the high nibble,
* then the 20-bit frequency: Hz / 0.011444091796875), four per bar.
arptab:
        fcb $41,$2C,$60, $41,$65,$35, $41,$C2,$0D, $41,$65,$35   ; Am: A5 C6 E6 C6
        fcb $41,$2C,$60, $41,$65,$35, $41,$DC,$D0, $41,$65,$35   ; F:  A5 C6 F6 C6
        fcb $41,$0B,$9A, $41,$65,$35, $41,$C2,$0D, $41,$65,$35   ; C:  G5 C6 E6 C6
        fcb $41,$1B,$84, $41,$51,$29, $41,$C2,$0D, $41,$51,$29   ; E:  G#5 B5 E6 B5

* The tune: lead, bass, pad 1, pad 2 for each of 64 sixteenth notes.
tune:
* Bar 1, A minor.
        fcb A4,A2,C4,E4
        fcb __,__,__,__
        fcb __,__,__,__
        fcb C5,OFF,__,__
        fcb __,A3,__,__
        fcb __,__,__,__
        fcb E5,__,__,__
        fcb __,OFF,__,__
        fcb D5,E3,__,__
        fcb __,__,__,__
        fcb C5,__,__,__
        fcb __,OFF,__,__
        fcb B4,A3,__,__
        fcb __,__,__,__
        fcb C5,__,__,__
        fcb __,OFF,__,__
* Bar 2, F major.
        fcb A4,F2,C4,F4
        fcb __,__,__,__
        fcb __,__,__,__
        fcb __,OFF,__,__
        fcb F4,F3,__,__
        fcb __,__,__,__
        fcb A4,__,__,__
        fcb __,OFF,__,__
        fcb C5,C3,__,__
        fcb __,__,__,__
        fcb __,__,__,__
        fcb __,OFF,__,__
        fcb A4,F3,__,__
        fcb __,__,__,__
        fcb __,__,__,__
        fcb OFF,OFF,__,__
* Bar 3, C major.
        fcb G4,C3,E4,G4
        fcb __,__,__,__
        fcb __,__,__,__
        fcb C5,OFF,__,__
        fcb __,G3,__,__
        fcb __,__,__,__
        fcb E5,__,__,__
        fcb __,OFF,__,__
        fcb G5,C3,__,__
        fcb __,__,__,__
        fcb __,__,__,__
        fcb __,OFF,__,__
        fcb E5,G3,__,__
        fcb __,__,__,__
        fcb D5,__,__,__
        fcb __,OFF,__,__
* Bar 4, E major.
        fcb B4,E2,GS3,B3
        fcb __,__,__,__
        fcb __,__,__,__
        fcb __,OFF,__,__
        fcb GS4,E3,__,__
        fcb __,__,__,__
        fcb __,__,__,__
        fcb __,OFF,__,__
        fcb B4,B2,__,__
        fcb __,__,__,__
        fcb D5,__,__,__
        fcb __,OFF,__,__
        fcb E5,E3,__,__
        fcb __,__,__,__
        fcb __,__,__,__
        fcb OFF,OFF,OFF,OFF

        org $FFF2
        fdb other               ; SWI3
        fdb other               ; SWI2
        fdb other               ; FIRQ
        fdb irq                 ; IRQ
        fdb other               ; SWI
        fdb other               ; NMI
        fdb reset
