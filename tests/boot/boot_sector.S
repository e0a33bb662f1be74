/* A boot image that tells on the second serial port how it was started, then ends QEMU through
 * its debug-exit port (0xf4).
 *
 * Built plainly, it is a no-emulation image of four 512-byte sectors (loaded whole by
 * the default load size) with a boot-info table at byte 8: it checks the table's
 * checksum, length and descriptor block, reads the primary volume descriptor and its
 * own first block from the disc through the BIOS's extended reads, and prints
 * "MELVARO BIOS BOOT OK" or "MELVARO BIOS BOOT BAD <step>".
 * Built with -DFLOPPY, it is the boot sector of a diskette image (the rest of the
 * diskette is added by the test) that prints "MELVARO FLOPPY BOOT OK". */
	.code16
	.text
	.globl _start
_start:
	jmp	start
	.org	8
bi_pvd:		.long 0
bi_file:	.long 0
bi_length:	.long 0
bi_csum:	.long 0
		.space 40
start:
	cli
	ljmp	$0x07c0, $normal
normal:
	mov	%cs, %ax
	mov	%ax, %ds
	mov	%ax, %es
	xor	%ax, %ax
	mov	%ax, %ss
	mov	$0x7000, %sp
	sti
	mov	%dx, %bp		/* the boot drive, kept until the image is summed */
#ifdef FLOPPY
	mov	$ok, %si
	call	print
	mov	$0x10, %al
	jmp	finish
#else
	/* The checksum of the bytes from 64 to the end of the image, before anything of
	 * the image is changed. */
	mov	$64, %si
	xor	%ecx, %ecx
1:	addl	(%si), %ecx
	add	$4, %si
	cmp	$2048, %si
	jb	1b
	mov	%bp, %dx
	mov	%dl, drive
	movb	$'1', step
	cmp	bi_csum, %ecx
	jne	bad
	movb	$'2', step
	cmpl	$2048, bi_length
	jne	bad
	movb	$'3', step
	cmpl	$16, bi_pvd
	jne	bad
	/* The primary volume descriptor where the table says. */
	movb	$'4', step
	mov	bi_pvd, %eax
	call	read_block
	jc	bad
	push	%ds
	mov	$0x1000, %ax
	mov	%ax, %ds
	cmpb	$1, 0
	jne	1f
	cmpl	$0x30304443, 1		/* "CD00" */
	jne	1f
	pop	%ds
	/* Our own first block where the table says. */
	movb	$'5', step
	mov	bi_file, %eax
	call	read_block
	jc	bad
	mov	$0x1000, %ax
	mov	%ax, %es
	xor	%si, %si
	xor	%di, %di
	mov	$64, %cx		/* the jump and the table; the rest holds variables */
	cld
	repe	cmpsb
	jne	bad
	mov	$ok, %si
	call	print
	mov	$0x10, %al
	jmp	finish
1:	pop	%ds
bad:
	mov	$failed, %si
	call	print
	mov	$0x11, %al
	jmp	finish

/* Reads the 2048-byte block %eax of the boot drive to 1000:0000; CF on failure. */
read_block:
	mov	%eax, dap_lba
	mov	$dap, %si
	mov	drive, %dl
	mov	$0x42, %ah
	int	$0x13
	ret
#endif

finish:
	out	%al, $0xf4
2:	cli
	hlt
	jmp	2b

/* Writes the zero-ended text at %si to COM2, which only this image writes (the BIOS
 * mirrors its screen to COM1), each byte once the transmitter holds no other. */
print:
1:	mov	$0x2fd, %dx		/* line status */
3:	in	%dx, %al
	test	$0x20, %al
	jz	3b
	lodsb
	test	%al, %al
	jz	2f
	mov	$0x2f8, %dx
	out	%al, %dx
	jmp	1b
2:	ret

drive:	.byte 0
#ifdef FLOPPY
ok:	.asciz "MELVARO FLOPPY BOOT OK\r\n"
	.org	510
	.byte	0x55, 0xaa
#else
ok:	.asciz "MELVARO BIOS BOOT OK\r\n"
failed:	.ascii "MELVARO BIOS BOOT BAD "
step:	.asciz "0\r\n"
	.balign	4
dap:	.byte	0x10, 0
	.word	1
	.word	0, 0x1000
dap_lba: .quad	0
	.org	2047
	.byte	0
#endif
